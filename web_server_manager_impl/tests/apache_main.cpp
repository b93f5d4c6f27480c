// The Apache manager tests run in a mount namespace of their own, entered
// before any thread: /var/log is a tmpfs whose version_control names each
// test's install directory, /etc an overlay whose apache2.conf a test may
// add or remove, and small file systems can be mounted for failed writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "test_support/PrivateEtc.h"
#include "web_server_manager_impl/tests/apache_test_env.h"

namespace apache_test {

bool g_private_mounts = false;

}  // namespace apache_test

int main(int argc, char** argv) {
  test_support::CPrivateMounts mounts;
  std::string why;
  apache_test::g_private_mounts = mounts.enter(why);
  if (!apache_test::g_private_mounts)
    std::fprintf(stderr, "private mounts refused (%s): the manager tests are skipped\n",
                 why.c_str());
  // Each test decides whether the host looks laid out with /etc/apache2;
  // inside the overlay this never reaches the machine's file.
  if (apache_test::g_private_mounts) ::unlink("/etc/apache2/apache2.conf");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
