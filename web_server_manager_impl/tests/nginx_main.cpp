// The Nginx manager tests run in a mount namespace of their own, entered
// before any thread: /var/log is a tmpfs whose version_control names each
// test's install directory, and directories can be made read-only for
// failed copies.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support/PrivateEtc.h"
#include "web_server_manager_impl/tests/nginx_test_env.h"

namespace nginx_test {

bool g_private_mounts = false;

}  // namespace nginx_test

int main(int argc, char** argv) {
  test_support::CPrivateMounts mounts;
  std::string why;
  nginx_test::g_private_mounts = mounts.enter(why);
  if (!nginx_test::g_private_mounts)
    std::fprintf(stderr, "private mounts refused (%s): the manager tests are skipped\n",
                 why.c_str());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
