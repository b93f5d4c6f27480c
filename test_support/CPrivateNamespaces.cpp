#include "CPrivateNamespaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace test_support {

namespace {

// Exit status of a setup step that failed (its reason is on the report pipe).
const int kSetupFailed = 125;
// The report pipe carries at most one reason.
const size_t kMaxReason = 1024;

int report_failure(int report_fd, const char* step) {
  const std::string reason = std::string(step) + ": " + std::strerror(errno);
  const ssize_t written = ::write(report_fd, reason.data(), reason.size());
  (void)written;
  return kSetupFailed;
}

// Exit code of a wait status, 128 + the signal for a killed process.
int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kSetupFailed;
}

// Waits for `child`, retrying on interruptions; its exit code.
int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return kSetupFailed;
  return exit_code(status);
}

}  // namespace

bool bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request = {};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return ok;
}

int CPrivateNamespaces::run(const std::function<int()>& body, std::string& why) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    // A test killed by its runner takes its namespaces with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(kSetupFailed);
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS) != 0)
      ::_exit(
          report_failure(report[1], "unshare of the PID, mount, network, IPC and UTS namespaces"));
    ::_exit(relay_init(body, report[1]));
  }
  ::close(report[1]);
  if (child < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    ::close(report[0]);
    return -1;
  }
  const int code = wait_for(child);
  // Every writer has gone: the pipe holds a reason, or nothing.
  char reason[kMaxReason] = {0};
  const ssize_t length = ::read(report[0], reason, sizeof reason - 1);
  ::close(report[0]);
  if (length > 0) {
    why = std::string(reason, static_cast<size_t>(length));
    return -1;
  }
  return code;
}

int CPrivateNamespaces::relay_init(const std::function<int()>& body, int report_fd) {
  const pid_t init = ::fork();
  if (init < 0) return report_failure(report_fd, "fork of the namespace's first process");
  if (init == 0) {
    // The relay waits for this process, so it only goes first when killed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ::_exit(kSetupFailed);
    ::_exit(run_init(body, report_fd));
  }
  ::close(report_fd);
  return wait_for(init);
}

int CPrivateNamespaces::run_init(const std::function<int()>& body, int report_fd) {
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return report_failure(report_fd, "making the mounts private");
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    return report_failure(report_fd, "mounting a fresh /proc");
  if (!bring_loopback_up()) return report_failure(report_fd, "bringing lo up");
  std::fflush(nullptr);
  const pid_t runner = ::fork();
  if (runner < 0) return report_failure(report_fd, "fork of the test body");
  if (runner == 0) {
    ::close(report_fd);
    const int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(report_fd);
  // Reap everything, orphaned daemons included, until the body is done;
  // leaving then kills whatever still runs in the namespace.
  for (;;) {
    int status = 0;
    const pid_t ended = ::wait(&status);
    if (ended == runner) return exit_code(status);
    if (ended < 0 && errno != EINTR) return kSetupFailed;
  }
}

}  // namespace test_support
