// The Tomcat manager on a temporary Tomcat tree and install directory, with
// the global settings object of the host registered, or missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CTomcatManager.h"
#include "web_server_manager_impl/tests/tomcat_test_env.h"

namespace {

// The path is relative to the temporary directory, which holds both the install tree and the
// Tomcat tree.
const char kWebXml[] = "tomcat/conf/web.xml";
// One localhost Host on appBase webapps behind an HTTP connector on 8080, so the host list gains a
// "*:8080" record.
const char kServerXml[] =
    "<Server port=\"-1\"><Service>\n"
    "<Connector port=\"8080\" protocol=\"HTTP/1.1\"/>\n"
    "<Engine name=\"Catalina\"><Host name=\"localhost\" appBase=\"webapps\"/></Engine>\n"
    "</Service></Server>\n";
const char kFilter[] =
    "<filter><filter-name>koplafilter</filter-name>"
    "<filter-class>com.kopla.tomcat</filter-class></filter>\n";
const char kMapping[] =
    "<filter-mapping><filter-name>koplafilter</filter-name>"
    "<url-pattern>/*</url-pattern></filter-mapping>\n";

// Puts the version attribute on its own line, so the restore checks cover a root tag spread over
// two lines.
std::string web_app(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<web-app xmlns=\"https://jakarta.ee/xml/ns/jakartaee\"\n"
         "  version=\"6.0\">\n" +
         body + "</web-app>\n";
}

// An install directory named by /var/log/version_control, a Tomcat tree,
// and the settings object registered for the manager.
class TomcatManager : public ::testing::Test {
 protected:
  // Skips unless main set up private mounts, since SetUp overwrites /var/log/version_control with
  // the install path. The settings object is registered before init so the manager can fetch it.
  void SetUp() override {
    if (!tomcat_test::g_private_mounts) GTEST_SKIP() << "no private mounts";
    dir_.make_dirs("install/config/other");
    dir_.write("install/zelmor_tomcat_filter.jar", "jar bytes");
    dir_.write(kWebXml, web_app("  <servlet/>\n"));
    dir_.write("tomcat/conf/server.xml", kServerXml);
    dir_.make_dirs("tomcat/lib");
    std::ofstream("/var/log/version_control", std::ios::trunc) << install() << "\n";
    config_.reset(new host::CGlobalConfig(host::CGlobalConfig::for_install_dir(install())));
    ASSERT_TRUE(ec::succeeded(env()->register_object(kObjGlobalConfig, config_.get())));
    // CTomcatManager::instance() is one shared object, so init runs again in each SetUp to pick up
    // this test's settings object.
    manager().init(nullptr);
  }
  // TearDown runs before config_ is destroyed, so the environment never holds a pointer to a freed
  // object.
  void TearDown() override { env()->unregister_object(kObjGlobalConfig); }

  static fwbase::IGlobalEnv* env() { return fwbase::IFWBase::instance()->global_env(); }
  static CTomcatManager& manager() { return CTomcatManager::instance(); }
  std::string install() const { return dir_.file("install"); }
  std::string tomcat() const { return dir_.file("tomcat"); }

  test_support::TempDir dir_;
  std::unique_ptr<host::CGlobalConfig> config_;
};

TEST_F(TomcatManager, InstallAndUninstallOnTheStoredDirectory) {
  // Storing the directory returns 0 and makes it the path that all later calls use.
  ASSERT_EQ(0, manager().save_tomcat_info(tomcat().c_str()));
  EXPECT_EQ(tomcat(), manager().get_tomcat_install_path());
  std::string original = dir_.read(kWebXml);
  EXPECT_FALSE(manager().is_tomcat_filter_install());

  ASSERT_EQ(0, manager().install_tomcat_plugin());
  EXPECT_TRUE(manager().is_tomcat_filter_install());
  EXPECT_EQ("jar bytes", dir_.read("tomcat/lib/koplafilter.jar"));
  // The properties file starts with the unescaped install path, which has no colon here.
  EXPECT_EQ(0u, dir_.read("tomcat/conf/dll.properties.zelmor")
                    .find("zelmor_directory_bit32=" + install() + "\r\n"));
  // Installing over an existing install still returns 0.
  EXPECT_EQ(0, manager().install_tomcat_plugin());  // already there

  ASSERT_EQ(0, manager().uninstall_tomcat_plugin());
  EXPECT_EQ(original, dir_.read(kWebXml));
  EXPECT_FALSE(dir_.exists("tomcat/lib/koplafilter.jar"));
  EXPECT_FALSE(dir_.exists("tomcat/conf/dll.properties.zelmor"));
}

// web.xml states an install must refuse, and that an uninstall leaves
// exactly as they are.
TEST_F(TomcatManager, InstallRefusesBrokenStatesAndUninstallLeavesThem) {
  ASSERT_EQ(0, manager().save_tomcat_info(tomcat().c_str()));
  struct Row {
    const char* name;
    std::string body;
    bool jar;
  };
  const Row rows[] = {
      {"two filters", std::string(kFilter) + kFilter + kMapping, true},
      {"mapping only", kMapping, true},
      {"jar missing", "  <servlet/>\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string content = web_app(row.body);
    dir_.write(kWebXml, content);
    // The jar row is the last one, so the earlier rows still have the jar.
    if (!row.jar) ::unlink(dir_.file("install/zelmor_tomcat_filter.jar").c_str());
    // Install returns 9 for two filters, a lone mapping or a missing jar, and leaves web.xml as it
    // was. Uninstall then returns 0 without changing the file.
    EXPECT_EQ(9, manager().install_tomcat_plugin());
    EXPECT_EQ(content, dir_.read(kWebXml));
    EXPECT_EQ(0, manager().uninstall_tomcat_plugin());
    EXPECT_EQ(content, dir_.read(kWebXml));
    EXPECT_FALSE(dir_.exists("tomcat/lib/koplafilter.jar"));
    EXPECT_FALSE(dir_.exists("tomcat/conf/dll.properties.zelmor"));
  }
}

TEST_F(TomcatManager, HostsOfTheStoredDirectoryAreAppended) {
  std::vector<ApacheVirtualHost> hosts = {{"*", "80", "apache", "/var/www"}};
  EXPECT_EQ(0, manager().enum_tomcat_vhost_infos(hosts));
  // Before a directory is stored, the call returns 0 and appends nothing.
  EXPECT_EQ(1u, hosts.size());  // no directory stored yet
  ASSERT_EQ(0, manager().save_tomcat_info(tomcat().c_str()));
  EXPECT_EQ(0, manager().enum_tomcat_vhost_infos(hosts));
  ASSERT_EQ(2u, hosts.size());
  EXPECT_EQ("*:8080", hosts[1].server_name);
  EXPECT_EQ(tomcat() + "\\webapps", hosts[1].document_root);
}

// Without a stored directory, and without the settings object at all, the
// operations fail or do nothing; none touches a file or crashes.
TEST_F(TomcatManager, NoStoredDirectoryAndNoSettingsObject) {
  // The first pass keeps the object registered with nothing stored. The second unregisters it and
  // runs init again, after which storing a directory fails with -1.
  for (bool settings : {true, false}) {
    SCOPED_TRACE(settings ? "nothing stored" : "no settings object");
    test_support::RunLogCapture log;
    if (!settings) {
      env()->unregister_object(kObjGlobalConfig);
      manager().init(nullptr);
      // init must log its message for the failed lookup.
      EXPECT_TRUE(log.saw("从全局环境中取得Zelmor全局配置文件设置的对象失败"));
      EXPECT_EQ(-1, manager().save_tomcat_info(tomcat().c_str()));
    }
    EXPECT_EQ("", manager().get_tomcat_install_path());
    EXPECT_FALSE(manager().is_tomcat_filter_install());
    // The codes expected without a directory are: install 9, uninstall 0, restart 24, status
    // change 8, and an empty version.
    EXPECT_EQ(9, manager().install_tomcat_plugin());
    EXPECT_EQ(0, manager().uninstall_tomcat_plugin());
    std::vector<ApacheVirtualHost> hosts;
    EXPECT_EQ(0, manager().enum_tomcat_vhost_infos(hosts));
    EXPECT_TRUE(hosts.empty());
    EXPECT_EQ(24, manager().restart_tomcat());
    EXPECT_EQ(8, manager().set_tomcat_status(1));
    EXPECT_EQ("", manager().get_tomcat_version());
    // None of the calls in either pass may write web.xml.
    EXPECT_EQ(web_app("  <servlet/>\n"), dir_.read(kWebXml));
  }
}

// The setup file is read in order, but no entry yields a directory here.
TEST_F(TomcatManager, SetupFileLeadsNowhere) {
  dir_.write("install/default/zelmor_tomcat_setup.xml",
             "<tomcat_setup><case><info objname=\"TomcatServer\" proname=\"java\"/></case>"
             "</tomcat_setup>\n");
  // The search finds nothing, and it stores neither a path nor a kind.
  EXPECT_EQ("", manager().find_tomcat_install_path(config_.get()));
  EXPECT_EQ("", manager().get_tomcat_install_path());
  int kind = -1;
  EXPECT_FALSE(config_->get_tomcat_kind(kind));
}

}  // namespace
