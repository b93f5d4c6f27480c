// The real-server tests run inside private PID, mount, network, IPC and UTS
// namespaces: Debian's Apache is started there from a copy of its
// configuration mounted over /etc/apache2, with its own /run, /var/log and
// /var/www, reachable on loopback only. The machine's own server and
// configuration are never seen. Where that cannot be built, every test is
// skipped with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/CPrivateNamespaces.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/real_apache_world.h"

namespace {

const char kHostName[] = "realapache";

// PID 2 of the namespaces: the world, the agent's settings object, the tests.
int run_in_namespaces() {
  test_support::TempDir temp;
  ::sethostname(kHostName, sizeof kHostName - 1);
  real_apache::g_world_failure = real_apache::prepare_world(temp.path());
  if (real_apache::g_world_failure.empty()) {
    const host::CGlobalConfig config =
        host::CGlobalConfig::for_install_dir(real_apache::g_world.install_dir);
    fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config);
    CApacheManager::instance().init(nullptr);
  } else {
    std::fprintf(stderr, "the real server could not be set up: %s\n",
                 real_apache::g_world_failure.c_str());
  }
  // Leaving stops the server: the namespaces end with their first process.
  return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why = real_apache::missing_prerequisites();
  if (why.empty()) {
    const int result = test_support::CPrivateNamespaces::run(run_in_namespaces, why);
    if (result >= 0) return result;
  }
  real_apache::g_skip_reason = why;
  std::fprintf(stderr, "real server tests skipped: %s\n", why.c_str());
  return RUN_ALL_TESTS();
}
