// The identity tests run with /etc as a private overlay (what they write
// there lands in a temporary directory, never on the machine) and in a
// network namespace of their own, in which only the interfaces a test sets
// up exist.
#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cloud_center/machine_id.h"
#include "cloud_center/tests/identity_test_env.h"
#include "test_support/PrivateEtc.h"

namespace identity_test {

std::string g_etc_refused = "not set up";
std::string g_net_refused = "not set up";

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

void write_file(const std::string& path, const std::string& content) {
  for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void remove_tree(const std::string& path) {
  ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void PrivateEtcTest::SetUp() {
  if (!g_etc_refused.empty()) GTEST_SKIP() << "no private /etc: " << g_etc_refused;
  for (const char* path : {kMachineIdDir, "/etc/hostname", "/etc/issue", "/etc/sysconfig/network"})
    remove_tree(path);
  const char* hostname = std::getenv("HOSTNAME");
  had_hostname_ = hostname != nullptr;
  if (had_hostname_) hostname_ = hostname;
  ::unsetenv("HOSTNAME");
}

void PrivateEtcTest::TearDown() {
  if (had_hostname_)
    ::setenv("HOSTNAME", hostname_.c_str(), 1);
  else
    ::unsetenv("HOSTNAME");
}

}  // namespace identity_test

int main(int argc, char** argv) {
  // Before anything else, and before any thread: a threaded process cannot
  // change its mount namespace.
  test_support::CPrivateMounts mounts;
  std::string why;
  const bool private_etc = mounts.enter(why);
  identity_test::g_etc_refused = private_etc ? "" : why;
  if (!private_etc) std::fprintf(stderr, "%s: the tests that use /etc are skipped\n", why.c_str());
  if (::unshare(CLONE_NEWNET) == 0) {
    identity_test::g_net_refused = "";
  } else {
    identity_test::g_net_refused =
        std::string("unshare(CLONE_NEWNET) refused: ") + std::strerror(errno);
    std::fprintf(stderr, "%s: the network tests are skipped\n",
                 identity_test::g_net_refused.c_str());
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
