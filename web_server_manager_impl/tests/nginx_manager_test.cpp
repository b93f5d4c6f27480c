// The Nginx manager on a temporary install tree: discovery against a real
// process started from a stand-in Nginx executable, install and uninstall
// of the protected build with its backup, stop, start and restart. ps,
// killall and rm are small scripts put first on PATH; the updater and the
// file-type utility are scripts in the install directory, which is the
// working directory as in the agent.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/fwbase.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "web_server_manager_impl/CNginxManager.h"
#include "web_server_manager_impl/tests/nginx_test_env.h"

namespace {

using test_support::read_file;

const char kSettings[] = "/config/other/zelmor_config_other.xml";
const char kHookLog[] = "/runlog/resolve_php_path.log";
const char kVersionReport[] = "nginx version: nginx/1.6.2\n";
const char kConfigureReport[] =
    "nginx version: nginx/1.6.2\n"
    "built by gcc 4.8.5\n"
    "configure arguments: --prefix=/usr/local/nginx --conf-path=/etc/nginx/nginx.conf "
    "--http-client-body-temp-path=/var/lib/nginx/body --with-http_ssl_module\n";
const char kProfile[] = "--conf-path=/etc/nginx/nginx.conf\n--temp-path=/var/lib/nginx\n";

void write_script(const std::string& path, const std::string& body) {
  std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Makes a directory read-only for the life of the object, so that a copy
// into it fails even for root.
struct ReadOnly {
  std::string dir;
  explicit ReadOnly(const std::string& path) : dir(path) {
    EXPECT_EQ(0, ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr));
    EXPECT_EQ(0, ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr));
  }
  ~ReadOnly() { ::umount2(dir.c_str(), MNT_DETACH); }
};

class NginxManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nginx_test::g_private_mounts) GTEST_SKIP() << "no private mount namespace";
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "/usr/bin:/bin";
    const char* libraries = std::getenv("LD_LIBRARY_PATH");
    if (libraries != nullptr) old_libraries_ = libraries;
    ::setenv("LD_LIBRARY_PATH", "/kept/by/the/test", 1);
    char cwd[PATH_MAX] = {};
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;

    dir_.make_dirs("bin");
    ::setenv("PATH", (dir_.file("bin") + ":" + old_path_).c_str(), 1);
    write_script(dir_.file("bin/ps"), "cat \"$(dirname \"$0\")/ps.out\"\n");
    write_script(dir_.file("bin/killall"), "echo \"$*\" >>\"$(dirname \"$0\")/killall.log\"\n");
    write_script(dir_.file("bin/rm"), "echo \"$*\" >>\"$(dirname \"$0\")/rm.log\"\n");
    dir_.write("bin/ps.out", "");

    prefix_ = dir_.file("usr/local/nginx");
    dir_.make_dirs("usr/local/nginx/sbin");
    dir_.make_dirs("usr/local/nginx/logs");
    dir_.write("usr/local/nginx/fake/V.txt", kConfigureReport);
    dir_.write("usr/local/nginx/fake/v.txt", kVersionReport);
    install_executable("sbin/nginx");
    original_ = read_file(prefix_ + "/sbin/nginx");
    make_install_dir();
  }

  void TearDown() override {
    stop_master();
    if (!old_cwd_.empty()) {
      ASSERT_EQ(0, ::chdir(old_cwd_.c_str()));
    }
    if (!old_path_.empty()) ::setenv("PATH", old_path_.c_str(), 1);
    if (old_libraries_.empty())
      ::unsetenv("LD_LIBRARY_PATH");
    else
      ::setenv("LD_LIBRARY_PATH", old_libraries_.c_str(), 1);
  }

  // The install tree: settings with placeholders, the PHP hook stand-in,
  // an updater that provides the build (build.src, the stand-in with one
  // byte more, so its hash differs) and a file-type utility. It is named
  // the install directory and made the working directory.
  void make_install_dir() {
    install_ = dir_.file("install");
    dir_.make_dirs("install/config/other");
    dir_.make_dirs("install/tool");
    std::ofstream(install_ + kSettings) << host::CGlobalConfig::kTemplate;
    std::string hook = install_ + "/resolve_php_path";
    std::ofstream(hook) << read_file(AGENT_SOURCE_DIR
                                     "/web_server_manager_impl/tools/resolve_php_path");
    ::chmod(hook.c_str(), 0755);
    dir_.write("install/build.src", original_ + "\n");
    write_script(install_ + "/ZMUpdate",
                 "here=$(dirname \"$0\")\n"
                 "echo \"$*\" >>\"$here/zmupdate.args\"\n"
                 "case \"$(cat \"$here/zm.mode\" 2>/dev/null)\" in\n"
                 "  fail) exit 3 ;;\n"
                 "  none) exit 0 ;;\n"
                 "esac\n"
                 "cp \"$here/build.src\" \"$here/nginx/bin/nginx\" || exit 4\n"
                 "md5sum \"$here/nginx/bin/nginx\" | cut -d' ' -f1 >\"$here/nginx/md5\"\n");
    write_script(install_ + "/tool/file",
                 "out=\"$(dirname \"$0\")/../file.out\"\n"
                 "if [ -f \"$out\" ]; then cat \"$out\"; exit 0; fi\n"
                 "printf '%s: ELF 64-bit LSB pie executable, x86-64\\n' \"$1\"\n");
    std::ofstream("/var/log/version_control", std::ios::trunc) << install_ << "\n";
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install_);
    ASSERT_TRUE(ec::succeeded(
        fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config)));
    manager().init(nullptr);
    ASSERT_EQ(0, ::chdir(install_.c_str()));
  }

  CNginxManager& manager() { return CNginxManager::instance(); }

  // Copies the stand-in executable to `relative` below the prefix.
  void install_executable(const std::string& relative, mode_t mode = 0755, uid_t owner = 0) {
    std::string path = prefix_ + "/" + relative;
    ::unlink(path.c_str());
    std::ofstream(path) << read_file(FAKE_NGINX);
    ASSERT_EQ(0, ::chown(path.c_str(), owner, owner));
    ASSERT_EQ(0, ::chmod(path.c_str(), mode));
  }

  // Starts `relative` below the prefix as the master process, lists it in
  // ps after a worker, and writes its pid file.
  void start_master(const std::string& relative = "sbin/nginx") {
    std::string exe = prefix_ + "/" + relative;
    master_ = ::fork();
    ASSERT_GE(master_, 0);
    if (master_ == 0) {
      ::execl(exe.c_str(), "nginx", "master", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string link = "/proc/" + std::to_string(master_) + "/exe";
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      char target[PATH_MAX] = {};
      ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0 && exe == std::string(target, length)) break;
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "master did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string pid = std::to_string(master_);
    dir_.write("bin/ps.out",
               "UID          PID    PPID  C STIME TTY          TIME CMD\n"
               "root 77 70 0 01:00 pts/0 00:00:00 grep nginx master\n"
               "www-data 99999 " +
                   pid +
                   " 0 01:00 ? 00:00:00 nginx: worker process\n"
                   "root " +
                   pid + " 1 0 01:00 ? 00:00:00 nginx: master process " + exe + "\n");
    dir_.write("usr/local/nginx/logs/nginx.pid", pid + "\n");
  }

  // Whether the master still runs; once it has ended, how: the signal that
  // ended it, or 0.
  bool master_alive(int* signal = nullptr) {
    if (master_ <= 0) return false;
    int status = 0;
    pid_t done = ::waitpid(master_, &status, WNOHANG);
    if (done == 0) return true;
    if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    master_ = -1;
    return false;
  }

  void stop_master() {
    if (master_ <= 0) return;
    ::kill(master_, SIGKILL);
    ::waitpid(master_, nullptr, 0);
    master_ = -1;
  }

  std::string calls() { return dir_.read("usr/local/nginx/fake/calls.log"); }
  std::string executable() { return read_file(prefix_ + "/sbin/nginx"); }
  std::string build() { return read_file(install_ + "/nginx/bin/nginx"); }
  std::string backup() { return read_file(install_ + "/nginx/backup/nginx.bak"); }

  // Discovery with the master running from `relative`; the build fetched.
  void discover(const std::string& relative = "sbin/nginx") {
    start_master(relative);
    ASSERT_TRUE(manager().find_nginx_install_path());
  }

  test_support::RunLogCapture log_;
  test_support::TempDir dir_;
  std::string install_;
  std::string prefix_;
  std::string original_;
  std::string old_path_;
  std::string old_cwd_;
  std::string old_libraries_;
  pid_t master_ = -1;
};

TEST_F(NginxManagerTest, DiscoveryStoresPrefixVersionArchitectureBuildBackupAndProfile) {
  for (const char* relative : {"sbin/nginx", "sbin/.nginx.bin"}) {
    SCOPED_TRACE(relative);
    if (std::string(relative) != "sbin/nginx") {
      install_executable(relative);
      ASSERT_EQ(0, manager().save_path_to_xml("NginxPath"));
      ASSERT_EQ(0, ::unlink((install_ + "/nginx/md5").c_str()));
      ::unlink((install_ + "/zmupdate.args").c_str());
    }
    start_master(relative);
    EXPECT_EQ(prefix_, manager().get_nginx_install_path());
    EXPECT_EQ(prefix_, manager()._get_nginx_install_path());
    EXPECT_EQ("v1.6 64-bit", manager().get_nginx_version());
    EXPECT_EQ("2 1.6 64-bit\n", read_file(install_ + "/zmupdate.args"));
    EXPECT_TRUE(original_ + "\n" == build()) << "build() differs";
    EXPECT_EQ(0755u, mode_of(install_ + "/nginx/bin/nginx"));
    EXPECT_EQ(0644u, mode_of(install_ + "/nginx/backup"));
    EXPECT_TRUE(original_ == backup()) << "backup() differs";
    EXPECT_EQ(0755u, mode_of(install_ + "/nginx/backup/nginx.bak"));
    EXPECT_EQ(kProfile, read_file(install_ + "/nginx/nginx_profile"));
    stop_master();
  }
  // Nginx reported on itself without the agent's libraries, and the
  // process environment was never touched.
  EXPECT_NE(std::string::npos, calls().find("-v LD_LIBRARY_PATH=(unset)\n"));
  EXPECT_NE(std::string::npos, calls().find("-V LD_LIBRARY_PATH=(unset)\n"));
  EXPECT_STREQ("/kept/by/the/test", std::getenv("LD_LIBRARY_PATH"));
}

TEST_F(NginxManagerTest, DiscoveryThatFailsLeavesTheAgentsFilesAsTheyWere) {
  struct Row {
    const char* name;
    const char* configure;  // -V report
    const char* version;    // -v report
    const char* file_type;  // nullptr: the usual ELF 64-bit report
    mode_t mode;            // of the running executable
    uid_t owner;
    const char* updater_mode;  // "" provides the build
    bool updater_runs;
  } rows[] = {
      {"built with extra modules", "configure arguments: --add-module=/src/x\n", kVersionReport,
       nullptr, 0755, 0, "", false},
      {"version with shell text", kConfigureReport, "nginx version: nginx/1.6;touch /tmp/x\n",
       nullptr, 0755, 0, "", false},
      {"no version", kConfigureReport, "nginx: unknown option\n", nullptr, 0755, 0, "", false},
      {"unknown word size", kConfigureReport, kVersionReport, "x: data\n", 0755, 0, "", false},
      {"executable owned by a user", kConfigureReport, kVersionReport, nullptr, 0755, 65534, "",
       false},
      {"executable others may write", kConfigureReport, kVersionReport, nullptr, 0757, 0, "",
       false},
      {"updater fails", kConfigureReport, kVersionReport, nullptr, 0755, 0, "fail", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dir_.write("usr/local/nginx/fake/V.txt", row.configure);
    dir_.write("usr/local/nginx/fake/v.txt", row.version);
    ::unlink((install_ + "/file.out").c_str());
    if (row.file_type != nullptr) dir_.write("install/file.out", row.file_type);
    dir_.write("install/zm.mode", row.updater_mode);
    install_executable("sbin/nginx", row.mode, row.owner);
    ::unlink((install_ + "/zmupdate.args").c_str());
    start_master();
    EXPECT_FALSE(manager().find_nginx_install_path());
    EXPECT_EQ("NginxPath", manager()._get_nginx_install_path());
    EXPECT_EQ("", manager().get_nginx_version());
    EXPECT_FALSE(exists(install_ + "/nginx/backup/nginx.bak"));
    EXPECT_FALSE(exists(install_ + "/nginx/nginx_profile"));
    EXPECT_EQ(row.updater_runs, exists(install_ + "/zmupdate.args"));
    stop_master();
  }
  // No master process at all.
  dir_.write("bin/ps.out", "UID PID PPID C STIME TTY TIME CMD\n");
  EXPECT_FALSE(manager().find_nginx_install_path());
  EXPECT_EQ("", manager().get_nginx_install_path());
}

TEST_F(NginxManagerTest, WithTheHashFileTheUpdaterIsNotRunButTheRestIsRefreshed) {
  dir_.make_dirs("install/nginx/bin");
  dir_.write("install/nginx/md5", "0123456789abcdef0123456789abcdef\n");
  discover();
  EXPECT_FALSE(exists(install_ + "/zmupdate.args"));
  EXPECT_TRUE(original_ == backup()) << "backup() differs";
  EXPECT_EQ(prefix_, manager()._get_nginx_install_path());
  EXPECT_EQ(kProfile, read_file(install_ + "/nginx/nginx_profile"));
}

TEST_F(NginxManagerTest, InstallReplacesAndUninstallRestoresTheExecutable) {
  discover();
  EXPECT_FALSE(manager().nginx_plugin_used());
  EXPECT_EQ(0, manager().uninstall_nginx_plugin());  // not installed: nothing
  EXPECT_TRUE(master_alive());

  EXPECT_EQ(0, manager().install_nginx_plugin());
  int signal = -1;
  EXPECT_FALSE(master_alive(&signal));
  EXPECT_EQ(SIGQUIT, signal);
  EXPECT_TRUE(original_ + "\n" == executable()) << "executable() differs";
  EXPECT_EQ(0755u, mode_of(prefix_ + "/sbin/nginx"));
  EXPECT_TRUE(original_ == backup()) << "backup() differs";
  EXPECT_TRUE(manager().nginx_plugin_used());
  EXPECT_NE(std::string::npos, read_file(install_ + kHookLog).find(" nginx 1 null\n"));
  EXPECT_EQ(std::string::npos, calls().find("start "));  // the caller restarts it

  // Installed already: the running server is left alone.
  start_master();
  EXPECT_EQ(0, manager().install_nginx_plugin());
  EXPECT_TRUE(master_alive());

  // A discovery now sees the build running: the backup stays the original.
  ::unlink((install_ + "/nginx/md5").c_str());
  ASSERT_TRUE(manager().find_nginx_install_path());
  EXPECT_TRUE(original_ == backup()) << "backup() differs";
  EXPECT_TRUE(manager().nginx_plugin_used());

  EXPECT_EQ(0, manager().uninstall_nginx_plugin());
  EXPECT_FALSE(master_alive(&signal));
  EXPECT_EQ(SIGQUIT, signal);
  EXPECT_TRUE(original_ == executable()) << "executable() differs";
  EXPECT_FALSE(manager().nginx_plugin_used());
  EXPECT_NE(std::string::npos, read_file(install_ + kHookLog).find(" nginx 2 0 null\n"));
  EXPECT_NE(std::string::npos, calls().find("start LD_LIBRARY_PATH=" + install_ + "\n"));
  // Each stop cleared the shared memory the protected build leaves.
  const std::string cleared =
      "-rf /dev/shm/background_protect_shared_data_storage\n"
      "-rf /dev/shm/monitor_conn_shared_data_storage\n"
      "-rf /dev/shm/monitor_request_shared_data_storage\n"
      "-rf /dev/shm/multi_thread_protect_shared_data_storage\n"
      "-rf /dev/shm/peer_shared_data_storage\n"
      "-rf /dev/shm/web_log_shared_data_storage\n";
  EXPECT_EQ(cleared + cleared, dir_.read("bin/rm.log"));
  EXPECT_STREQ("/kept/by/the/test", std::getenv("LD_LIBRARY_PATH"));
}

TEST_F(NginxManagerTest, InstallWithoutAWholeBuildNeverStopsNginx) {
  struct Row {
    const char* name;
    void (*spoil)(const std::string& install);
  } rows[] = {
      {"no hash file",
       [](const std::string& install) { ::unlink((install + "/nginx/md5").c_str()); }},
      {"no build",
       [](const std::string& install) { ::unlink((install + "/nginx/bin/nginx").c_str()); }},
      {"build cut short",
       [](const std::string& install) { ::truncate((install + "/nginx/bin/nginx").c_str(), 100); }},
  };
  discover();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::unlink((install_ + "/nginx/md5").c_str());
    ASSERT_TRUE(manager().find_nginx_install_path());  // the build fetched again
    row.spoil(install_);
    EXPECT_EQ(9, manager().install_nginx_plugin());
    EXPECT_TRUE(master_alive());
    EXPECT_TRUE(original_ == executable()) << "executable() differs";
  }
  EXPECT_FALSE(exists(dir_.file("bin/killall.log")));
}

TEST_F(NginxManagerTest, StopNeedsAPositiveProcessIdOrFallsBackToKillall) {
  discover();
  for (const char* content : {"", "0\n", "-1\n", "abc\n", "12 34\n"}) {
    SCOPED_TRACE(content);
    dir_.write("usr/local/nginx/logs/nginx.pid", content);
    EXPECT_FALSE(manager().stop_nginx_server());
    EXPECT_EQ(9, manager().install_nginx_plugin());
    EXPECT_EQ(24, manager().restart_nginx());
    EXPECT_TRUE(master_alive());
    EXPECT_TRUE(original_ == executable()) << "executable() differs";
  }
  ::unlink(dir_.file("usr/local/nginx/logs/nginx.pid").c_str());
  EXPECT_TRUE(manager().stop_nginx_server());
  EXPECT_EQ("-9 nginx\n", dir_.read("bin/killall.log"));
}

TEST_F(NginxManagerTest, AFailedCopyStartsNginxAgainWithTheExecutableItHad) {
  discover();
  {
    ReadOnly sbin(prefix_ + "/sbin");
    EXPECT_EQ(9, manager().install_nginx_plugin());
  }
  EXPECT_FALSE(master_alive());
  EXPECT_TRUE(original_ == executable()) << "executable() differs";
  EXPECT_NE(std::string::npos, calls().find("start "));
  EXPECT_FALSE(manager().nginx_plugin_used());

  start_master();
  ASSERT_EQ(0, manager().install_nginx_plugin());
  start_master();
  dir_.write("usr/local/nginx/fake/calls.log", "");
  {
    ReadOnly sbin(prefix_ + "/sbin");
    EXPECT_EQ(9, manager().uninstall_nginx_plugin());
  }
  EXPECT_TRUE(original_ + "\n" == executable()) << "executable() differs";
  EXPECT_NE(std::string::npos, calls().find("start "));
  EXPECT_TRUE(manager().nginx_plugin_used());
}

TEST_F(NginxManagerTest, RestartStopsThenStarts) {
  EXPECT_EQ(24, manager().restart_nginx());  // no prefix stored
  EXPECT_FALSE(manager().start_nginx_server());
  discover();
  EXPECT_EQ(0, manager().restart_nginx());
  int signal = -1;
  EXPECT_FALSE(master_alive(&signal));
  EXPECT_EQ(SIGQUIT, signal);
  EXPECT_NE(std::string::npos, calls().find("start LD_LIBRARY_PATH=" + install_ + "\n"));
  // An empty stored prefix is returned as it is, without discovery.
  ASSERT_EQ(0, manager().save_path_to_xml(""));
  ::unlink((install_ + "/zmupdate.args").c_str());
  EXPECT_EQ("", manager().get_nginx_install_path());
  EXPECT_FALSE(exists(install_ + "/zmupdate.args"));
}

}  // namespace
