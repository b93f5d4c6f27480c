// The enumeration tests run in a private mount namespace (/etc overlay,
// empty /var/log) entered before any thread, with the host's global
// configuration object over a temporary install directory.
#include <fstream>
#include <memory>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/vhosts_test_env.h"

namespace vhosts_test {
namespace {

// Set once in main before any test runs and read through environment_ready, so each VhostsTest
// fixture skips when the private mounts were refused.
bool g_ready = false;
std::string g_why_not;
// Points at the TempDir owned by main's unique_ptr, and stays null when the mounts were refused.
test_support::TempDir* g_install_dir = nullptr;

}  // namespace

bool environment_ready(std::string& why) {
  why = g_why_not;
  return g_ready;
}

void store_apache_path(const std::string& conf_dir) {
  // A fresh configuration object over the same install directory as the one main registers; the
  // assertion fails the calling test when the path cannot be stored.
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(g_install_dir->path());
  ASSERT_TRUE(config.set_apache_path(conf_dir));
}

std::string show(const ApacheVirtualHost& host) {
  return host.ip + "|" + host.port + "|" + host.server_name + "|" + host.document_root;
}

std::vector<std::string> show(const std::vector<ApacheVirtualHost>& hosts) {
  std::vector<std::string> shown;
  for (const ApacheVirtualHost& host : hosts) shown.push_back(show(host));
  return shown;
}

// The directory is stored before enumerating, so the singleton works on that tree; its records are
// appended to `out`, not replacing what it holds.
int enumerate(const std::string& conf_dir, std::vector<ApacheVirtualHost>& out) {
  store_apache_path(conf_dir);
  return CApacheManager::instance().enum_apache_vhost_infos(out);
}

std::string data_dir(const std::string& scenario) {
  return std::string(AGENT_SOURCE_DIR) + "/web_server_manager_impl/tests/data/" + scenario;
}

}  // namespace vhosts_test

int main(int argc, char** argv) {
  test_support::CPrivateMounts mounts;
  // Entered first, before gtest starts and before any thread exists; on refusal the reason is kept
  // and all setup below is skipped.
  vhosts_test::g_ready = mounts.enter(vhosts_test::g_why_not);
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<test_support::TempDir> install_dir;
  if (vhosts_test::g_ready) {
    install_dir.reset(new test_support::TempDir());
    vhosts_test::g_install_dir = install_dir.get();
    // This write lands in the private, empty /var/log and names the temporary directory as the
    // install directory.
    std::ofstream("/var/log/version_control", std::ios::trunc) << install_dir->path() << "\n";
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install_dir->path());
    fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config);
    // Runs only after the configuration object has been registered in the global environment.
    CApacheManager::instance().init(nullptr);
  }
  const int failed = RUN_ALL_TESTS();
  if (vhosts_test::g_ready) {
    // Only unregistered when the block above registered it.
    fwbase::IFWBase::instance()->global_env()->unregister_object(kObjGlobalConfig);
  }
  return failed;
}
