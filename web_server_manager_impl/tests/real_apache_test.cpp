// The Apache manager against Debian's real server (see real_apache_main.cpp
// for where it runs): discovery from ps and the control program, the
// Include line the server then loads a module through, the restart script.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/real_apache_world.h"

namespace real_apache {
namespace {

namespace fs = std::filesystem;

const char kModuleName[] = "zelmor_apache_filter";
const int kMapWaitSeconds = 30;

// "2.4" and "64-bit" from the server's own -V report.
void server_version(std::string& version, std::string& arch) {
  const test_support::CProgram::Outcome report = control({"-V"});
  std::smatch m;
  static const std::regex version_line(R"(Server version: Apache/(\d+\.\d+)\.)");
  static const std::regex arch_line(R"(Architecture:\s+(\S+))");
  if (std::regex_search(report.out, m, version_line)) version = m[1];
  if (std::regex_search(report.out, m, arch_line)) arch = m[1];
}

// Builds the no-op module with the server's own build tool and puts it at
// `target`. False on failure.
bool build_module(const std::string& target) {
  const test_support::CProgram::Outcome built =
      test_support::CProgram::run({kApxs, "-c", g_world.module_source}, g_world.scratch_dir);
  EXPECT_EQ(0, built.status) << built.out << built.err;
  std::error_code error;
  fs::create_directories(fs::path(target).parent_path(), error);
  fs::copy_file(g_world.scratch_dir + "/.libs/noop_module.so", target,
                fs::copy_options::overwrite_existing, error);
  EXPECT_FALSE(error) << "copying the module to " << target << ": " << error.message();
  return built.status == 0 && !error;
}

// True when the server's main process has `file` mapped, waiting for a
// while after a restart.
bool server_maps(const std::string& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kMapWaitSeconds);
  do {
    const std::string pid = read_file("/run/apache2/apache2.pid");
    if (!pid.empty() && read_file("/proc/" + pid.substr(0, pid.find('\n')) + "/maps").find(file) !=
                            std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

TEST_F(RealApacheTest, InstallRestartUninstallOnTheRunningServer) {
  std::string version, arch;
  server_version(version, arch);
  ASSERT_FALSE(version.empty());
  ASSERT_FALSE(arch.empty());

  // The module the table picks for this host, built and put in place.
  utsname host;
  ASSERT_EQ(0, ::uname(&host));
  const bool native = std::string(host.machine).find("64") == std::string::npos || arch == "64-bit";
  const std::string module =
      install_file(std::string(native ? "" : "x86/") + kModuleName + "_" + version + ".so");
  ASSERT_TRUE(build_module(module));

  // Discovery: the server's process, its directory, version and build, and
  // the module loaded from the install directory.
  ASSERT_TRUE(manager().add_apache_plugin());
  EXPECT_EQ(kConfDir, manager().get_apache_install_path());
  EXPECT_EQ("v" + version + " " + arch, manager().get_apache_version());
  const std::string settings = read_file(install_file("config/other/zelmor_config_other.xml"));
  for (const std::string& element : {std::string("<apache_path>/etc/apache2</apache_path>"),
                                     "<apache_version>" + version + "</apache_version>",
                                     "<apache_arch>" + arch + "</apache_arch>"})
    EXPECT_NE(std::string::npos, settings.find(element)) << element << " in\n" << settings;
  const std::string plugin_conf = install_file("config/other/zelmor_apache_plugin.conf");
  EXPECT_EQ(std::string("LoadModule ") + kModuleName + " \"" + module + "\"\n",
            read_file(plugin_conf));

  // Install, twice: one Include line, after one blank line.
  const std::string original = read_file(kMainConf);
  ASSERT_FALSE(original.empty());
  const std::string include = "Include \"" + plugin_conf + "\"\n";
  EXPECT_EQ(0, manager().install_apache_plugin());
  EXPECT_EQ(0, manager().install_apache_plugin());
  EXPECT_EQ(original + "\n" + include, read_file(kMainConf));

  // The server accepts what was written, and a restart loads the module.
  test_support::CProgram::Outcome check = control({"configtest"});
  EXPECT_EQ(0, check.status) << check.err;
  check = control({"-M"});
  EXPECT_NE(std::string::npos, check.out.find(kModuleName)) << check.out << check.err;
  EXPECT_EQ(0, manager().restart_apache());
  EXPECT_TRUE(server_maps(module)) << "the restarted server has not loaded " << module;
  EXPECT_EQ("the default site\n", wait_for_page("localhost", 80, "the default site\n"));

  // Uninstall takes exactly the Include line away; the server still runs.
  EXPECT_EQ(0, manager().uninstall_apache_plugin());
  EXPECT_EQ(original + "\n", read_file(kMainConf));
  check = control({"configtest"});
  EXPECT_EQ(0, check.status) << check.err;
  check = control({"-M"});
  EXPECT_EQ(std::string::npos, check.out.find(kModuleName)) << check.out;
  EXPECT_EQ(0, manager().restart_apache());
  EXPECT_EQ("the default site\n", wait_for_page("localhost", 80, "the default site\n"));
  EXPECT_TRUE(fs::exists(plugin_conf));
  EXPECT_TRUE(fs::exists(module));
}

}  // namespace
}  // namespace real_apache
