// The Nginx manager against Debian's real server (see real_nginx_main.cpp
// for where it runs): discovery from the running master, the profile from
// the build's real configure arguments, and the protected build put in
// place, restarted and taken out again on the running server.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "web_server_manager_impl/CNginxManager.h"
#include "web_server_manager_impl/tests/real_nginx_world.h"

namespace real_nginx {
namespace {

namespace fs = std::filesystem;

// The profile the build's own configure arguments call for: the file
// locations unchanged, the body temp path as "--temp-path=" its parent.
std::string expected_profile() {
  static const std::regex arguments_line(R"(configure arguments: ([^\n]*))");
  static const char* const kept[] = {
      "--conf-path=", "--error-log-path=", "--http-log-path=", "--pid-path=", "--lock-path="};
  static const std::string body_temp = "--http-client-body-temp-path=";
  std::smatch m;
  const test_support::CProgram::Outcome reported = run({g_world.executable(), "-V"});
  if (!std::regex_search(reported.err, m, arguments_line)) return "no configure arguments";
  std::istringstream words(m[1].str());
  std::string word, profile;
  while (words >> word) {
    for (const char* option : kept)
      if (word.find(option) != std::string::npos) profile += word + "\n";
    const size_t at = word.find(body_temp);
    if (at != std::string::npos) {
      const std::string value = word.substr(at + body_temp.size());
      profile += "--temp-path=" + value.substr(0, value.rfind('/')) + "\n";
    }
  }
  return profile;
}

// Byte-for-byte equality of two files, without printing megabytes of
// executable on failure.
::testing::AssertionResult same_content(const std::string& expected, const std::string& actual) {
  const std::string a = read_file(expected), b = read_file(actual);
  if (!a.empty() && a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual << " (" << b.size() << " bytes, MD5 " << md5_of(actual) << ") differs from "
         << expected << " (" << a.size() << " bytes, MD5 " << md5_of(expected) << ")";
}

std::string first_line(const std::string& path) {
  const std::string text = read_file(path);
  return text.substr(0, text.find('\n'));
}

TEST_F(RealNginxTest, ProtectedBuildGoesInAndComesOutOnTheRunningServer) {
  // A first discovery: no work directory yet, so the updater runs.
  std::error_code error;
  fs::remove_all(install_file("nginx"), error);
  fs::remove(g_world.updater_log(), error);
  const std::string backup = install_file("nginx/backup/nginx.bak");
  const std::string original_md5 = md5_of(g_world.original);
  ASSERT_TRUE(same_content(g_world.original, g_world.executable()));
  ASSERT_NE("", wait_for_master_running(original_md5));
  std::string version, arch;
  executable_version(version, arch);
  ASSERT_NE("", version);
  ASSERT_NE("", arch);

  // Discovery: the master's prefix, version and word size, the profile, the
  // backup, and the protected build fetched once.
  ASSERT_TRUE(manager().reload_nginx_plugin());
  EXPECT_EQ(g_world.prefix, manager().get_nginx_install_path());
  EXPECT_EQ("v" + version + " " + arch, manager().get_nginx_version());
  const std::string profile = read_file(install_file("nginx/nginx_profile"));
  EXPECT_EQ(expected_profile(), profile);
  for (const char* line : {"--conf-path=/etc/nginx/nginx.conf\n", "--temp-path=/var/lib/nginx\n"})
    EXPECT_NE(std::string::npos, profile.find(line)) << line << "in the profile\n" << profile;
  EXPECT_TRUE(same_content(g_world.original, backup));
  EXPECT_EQ("2 " + version + " " + arch + "\n", read_file(g_world.updater_log()));
  const std::string build_md5 = first_line(install_file("nginx/md5"));
  ASSERT_EQ(md5_of(install_file("nginx/bin/nginx")), build_md5);
  ASSERT_NE(original_md5, build_md5);
  EXPECT_FALSE(manager().nginx_plugin_used());

  // Install stops the server and puts the build in place; the caller's
  // restart brings the build up.
  EXPECT_EQ(0, manager().install_nginx_plugin());
  EXPECT_EQ(build_md5, md5_of(g_world.executable()));
  EXPECT_TRUE(manager().nginx_plugin_used());
  EXPECT_TRUE(same_content(g_world.original, backup));
  EXPECT_TRUE(wait_until_silent()) << "the server still serves after the install";
  EXPECT_EQ(0, manager().restart_nginx());
  EXPECT_EQ(kPage, wait_for_page());
  EXPECT_NE("", wait_for_master_running(build_md5)) << "the build is not what runs";

  // Discovery on the protected build keeps the original as the backup and
  // does not fetch again.
  EXPECT_TRUE(manager().find_nginx_install_path());
  EXPECT_TRUE(same_content(g_world.original, backup));
  EXPECT_EQ("2 " + version + " " + arch + "\n", read_file(g_world.updater_log()));
  EXPECT_EQ(g_world.prefix, manager().get_nginx_install_path());

  // Uninstall puts the original back and starts it.
  EXPECT_EQ(0, manager().uninstall_nginx_plugin());
  EXPECT_TRUE(same_content(g_world.original, g_world.executable()));
  EXPECT_FALSE(manager().nginx_plugin_used());
  EXPECT_EQ(kPage, wait_for_page());
  EXPECT_NE("", wait_for_master_running(original_md5)) << "the original is not what runs";
}

TEST_F(RealNginxTest, InstallWithoutTheProductFilesNeverStopsTheServer) {
  // Discovery fetches the files when they are missing; the original runs.
  ASSERT_TRUE(manager().find_nginx_install_path());
  ASSERT_FALSE(manager().nginx_plugin_used());
  const std::string original_md5 = md5_of(g_world.original);
  const std::string master = wait_for_master_running(original_md5);
  ASSERT_NE("", master);

  for (const char* missing : {"nginx/md5", "nginx/bin/nginx"}) {
    SCOPED_TRACE(std::string("without ") + missing);
    const std::string path = install_file(missing);
    const std::string aside = path + ".aside";
    ASSERT_EQ(0, ::rename(path.c_str(), aside.c_str()));
    const size_t log_mark = error_log().size();
    EXPECT_EQ(9, manager().install_nginx_plugin());
    EXPECT_FALSE(asked_to_stop_since(master, log_mark)) << error_log().substr(log_mark);
    EXPECT_TRUE(same_content(g_world.original, g_world.executable()));
    EXPECT_EQ(std::vector<std::string>{master}, master_pids());
    EXPECT_EQ(kPage, http_get());
    ASSERT_EQ(0, ::rename(aside.c_str(), path.c_str()));
  }
}

// T/sbin read-only while it lives, so nothing can be put in place there.
// A bind mount of the directory on itself, made writable again at the end
// and left in place: the server restarted meanwhile runs from it, and its
// executable must keep its path.
class ReadOnlySbin {
 public:
  ReadOnlySbin() : dir_(g_world.prefix + "/sbin") {
    read_only_ =
        ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0 && remount(MS_RDONLY);
  }
  ~ReadOnlySbin() {
    if (read_only_) remount(0);
  }
  bool read_only() const { return read_only_; }

 private:
  bool remount(unsigned long flags) const {
    return ::mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | flags, nullptr) == 0;
  }

  std::string dir_;
  bool read_only_ = false;
};

TEST_F(RealNginxTest, InstallThatCannotPutTheBuildInPlaceRunsTheOriginalAgain) {
  ASSERT_TRUE(manager().find_nginx_install_path());
  ASSERT_FALSE(manager().nginx_plugin_used());
  const std::string original_md5 = md5_of(g_world.original);
  const std::string master = wait_for_master_running(original_md5);
  ASSERT_NE("", master);

  {
    const ReadOnlySbin read_only;
    ASSERT_TRUE(read_only.read_only());
    EXPECT_EQ(9, manager().install_nginx_plugin());
  }
  EXPECT_TRUE(same_content(g_world.original, g_world.executable()));
  EXPECT_FALSE(manager().nginx_plugin_used());
  EXPECT_EQ(kPage, wait_for_page());
  const std::string restarted = wait_for_master_running(original_md5);
  EXPECT_NE("", restarted) << "the original is not what runs";
  EXPECT_NE(master, restarted) << "the server was not stopped for the install";
}

// The updater `make run` installs, in place of the test updater while it
// lives; the work directory goes with it, so that the next discovery
// fetches the test build again.
class ShippedUpdater {
 public:
  ShippedUpdater() : updater_(g_world.install_dir + "/ZMUpdate"), aside_(updater_ + ".test") {
    std::error_code error;
    fs::remove_all(g_world.install_dir + "/nginx", error);
    installed_ = ::rename(updater_.c_str(), aside_.c_str()) == 0 &&
                 fs::copy_file(std::string(REAL_NGINX_TOOLS) + "/ZMUpdate", updater_, error);
  }
  ~ShippedUpdater() {
    std::error_code error;
    fs::remove_all(g_world.install_dir + "/nginx", error);
    ::rename(aside_.c_str(), updater_.c_str());
  }
  bool installed() const { return installed_; }

 private:
  std::string updater_;
  std::string aside_;
  bool installed_ = false;
};

TEST_F(RealNginxTest, WithTheShippedUpdaterDiscoveryWorksAndAnInstallChangesNothing) {
  const std::string original_md5 = md5_of(g_world.original);
  const std::string master = wait_for_master_running(original_md5);
  ASSERT_NE("", master);
  std::string version, arch;
  executable_version(version, arch);
  const ShippedUpdater shipped;
  ASSERT_TRUE(shipped.installed());

  // It records how it was called and provides nothing.
  EXPECT_TRUE(manager().reload_nginx_plugin());
  EXPECT_EQ("v" + version + " " + arch, manager().get_nginx_version());
  const std::string log = read_file(install_file("runlog/zmupdate.log"));
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[2\]\[)" +
                                               version + R"(\]\[)" + arch + "\\]\n")))
      << log;
  EXPECT_FALSE(fs::exists(install_file("nginx/md5")));
  EXPECT_FALSE(fs::exists(install_file("nginx/bin/nginx")));

  // So an install fails without stopping the server.
  const size_t log_mark = error_log().size();
  EXPECT_EQ(9, manager().install_nginx_plugin());
  EXPECT_FALSE(asked_to_stop_since(master, log_mark)) << error_log().substr(log_mark);
  EXPECT_TRUE(same_content(g_world.original, g_world.executable()));
  EXPECT_EQ(kPage, http_get());
}

}  // namespace
}  // namespace real_nginx
