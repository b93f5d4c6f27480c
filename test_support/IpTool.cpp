/*
 * Finds the ip program in a fixed list of directories and runs it as a child process whose stdout
 * and stderr go to /dev/null; success means the child exited with status 0.
 */
#include "IpTool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

std::string ip_tool_path() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

bool run_ip(std::vector<std::string> args) {
  // The lookup happens once, on the first call, and later calls reuse the cached path, including
  // calls in forked children.
  static const std::string tool = ip_tool_path();
  if (tool.empty()) return false;
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  // execv wants mutable char pointers; args is this function's own copy, so the pointers into it
  // stay valid until exec.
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

}  // namespace test_support
