// The Apache manager against Debian's real server (see real_apache_main.cpp
// for where it runs): discovery from ps and the control program, the
// Include line the server then loads a module through, the restart script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/real_apache_world.h"

namespace real_apache {
namespace {

namespace fs = std::filesystem;

TEST_F(RealApacheTest, InstallRestartUninstallOnTheRunningServer) {
  std::string version, arch;
  server_version(version, arch);
  ASSERT_FALSE(version.empty());
  ASSERT_FALSE(arch.empty());

  // The module the table picks for this host, built and put in place.
  const std::string module = module_path(version, arch);
  ASSERT_EQ("", build_module(module));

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
  EXPECT_EQ(kPage, wait_for_page("localhost", 80, kPage));

  // Uninstall takes exactly the Include line away; the server still runs.
  EXPECT_EQ(0, manager().uninstall_apache_plugin());
  EXPECT_EQ(original + "\n", read_file(kMainConf));
  check = control({"configtest"});
  EXPECT_EQ(0, check.status) << check.err;
  check = control({"-M"});
  EXPECT_EQ(std::string::npos, check.out.find(kModuleName)) << check.out;
  EXPECT_EQ(0, manager().restart_apache());
  EXPECT_EQ(kPage, wait_for_page("localhost", 80, kPage));
  EXPECT_TRUE(fs::exists(plugin_conf));
  EXPECT_TRUE(fs::exists(module));
}

}  // namespace
}  // namespace real_apache
