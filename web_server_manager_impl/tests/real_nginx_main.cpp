// The real-Nginx tests run inside private PID, mount, network, IPC and UTS
// namespaces: a copy of Debian's Nginx executable is started there from a
// copy of Debian's configuration mounted over /etc/nginx, with its own
// temp, log and web directories, reachable on loopback only. The machine's
// own server, executable and configuration are never touched. Where that
// cannot be built, every test is skipped with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/CPrivateNamespaces.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CNginxManager.h"
#include "web_server_manager_impl/tests/real_nginx_world.h"

namespace {

const char kHostName[] = "realnginx";

// PID 2 of the namespaces: the world, the agent's settings object, the tests.
int run_in_namespaces() {
  test_support::TempDir temp;
  ::sethostname(kHostName, sizeof kHostName - 1);
  real_nginx::g_world_failure = real_nginx::prepare_world(temp.path());
  if (real_nginx::g_world_failure.empty()) {
    const host::CGlobalConfig config =
        host::CGlobalConfig::for_install_dir(real_nginx::g_world.install_dir);
    fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config);
    CNginxManager::instance().init(nullptr);
    const int result = RUN_ALL_TESTS();
    // Out of the temporary tree before it goes; leaving the namespaces ends
    // every server the tests started.
    if (::chdir("/") != 0) std::perror("chdir /");
    return result;
  }
  std::fprintf(stderr, "the real server could not be set up: %s\n",
               real_nginx::g_world_failure.c_str());
  return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why = real_nginx::missing_prerequisites();
  if (why.empty()) {
    const int result = test_support::CPrivateNamespaces::run(run_in_namespaces, why);
    if (result >= 0) return result;
  }
  real_nginx::g_skip_reason = why;
  std::fprintf(stderr, "real server tests skipped: %s\n", why.c_str());
  return RUN_ALL_TESTS();
}
