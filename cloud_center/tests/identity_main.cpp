// The identity tests run with /etc as a private overlay (what they write
// there lands in a temporary directory, never on the machine) and in a
// network namespace of their own, in which only the interfaces a test sets
// up exist.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cloud_center/machine_id.h"
#include "cloud_center/tests/identity_test_env.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"

namespace identity_test {

std::string g_etc_refused = "not set up";
std::string g_net_refused = "not set up";

namespace {

std::string find_ip_tool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

bool run_ip(std::vector<std::string> args) {
  static const std::string tool = find_ip_tool();
  if (tool.empty()) return false;
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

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
  test_support::TempDir etc_dir;
  std::string why;
  const bool private_etc = test_support::enter_private_etc(etc_dir.path(), why);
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
  const int result = RUN_ALL_TESTS();
  // Let go of the overlay before its directories are deleted.
  if (private_etc) ::umount2("/etc", MNT_DETACH);
  return result;
}
