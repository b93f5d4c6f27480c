/*
 * Launches agent_host as a child process for tests and waits until it announces that it is
 * serving. start builds the argument list, and spawn forks with the child's stdout on a pipe and
 * its stderr appended to the log file; await_serving_line then reads the pipe until the serving
 * mark and a newline have arrived, and takes the socket path from that line. The use_private_*
 * methods must be called before start, because they decide what the child mounts in new mount,
 * network and IPC namespaces before exec. stop and wait_exit reap the child, escalate to SIGKILL
 * at the deadline and record its exit status.
 */
#include "CHostProcess.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CPrivateNamespaces.h"
#include "PrivateEtc.h"
#include "TempDir.h"

namespace test_support {

namespace {

// The serving line begins with this mark, because await_serving_line cuts it from the mark
// onwards; socket_of relies on that.
const char kServingMark[] = "agent_host: serving on ";
const char kPluginCount[] = " plug-in(s)";
const char kSocketInInstall[] = "/tmp/agent.sock";
// The sleep between non-blocking reap attempts in wait_exit.
const int kReapPollMs = 5;
const char kVersionControl[] = "/var/log/version_control";
const char kVarLog[] = "/var/log";
const char kUsrLocal[] = "/usr/local";
const char kVersionFileName[] = "/version_control";
// Shared by the child's namespace entry and namespaces_available, so the trial tests the same
// unshare.
const int kNamespaceFlags = CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC;

using Clock = std::chrono::steady_clock;

// Clamped at 0 once the deadline has passed, so poll returns at once and wait_exit sees the
// deadline.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The socket named by "agent_host: serving on <path> with <n> plug-in(s)...".
std::string socket_of(const std::string& serving_line) {
  // sizeof includes the terminating NUL, hence the minus one: 23 characters. For "agent_host:
  // serving on /x/tmp/agent.sock with 3 plug-in(s)", rfind finds the last " with " before the
  // count, giving "/x/tmp/agent.sock".
  std::string::size_type start = sizeof kServingMark - 1;
  std::string::size_type end = serving_line.rfind(" with ", serving_line.find(kPluginCount));
  // Empty when there is no " with ", or when it lies inside the mark.
  return end == std::string::npos || end < start ? std::string()
                                                 : serving_line.substr(start, end - start);
}

// The helpers below run in a forked child of a possibly threaded parent, so
// they use system calls only: no allocation, no locks.

void write_text(const char* text) {
  // The child has no way to report a failed write, so the result is dropped.
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Reports the failed step with errno on the child's standard error and ends.
[[noreturn]] void child_fail(const char* step) {
  // errno is saved before any write can change it. Digits are filled from the right end, so errno
  // 13 yields "13" starting at number + at.
  int error = errno;
  char number[12];
  int at = sizeof number - 1;
  number[at] = '\0';
  do {
    number[--at] = static_cast<char>('0' + error % 10);
    error /= 10;
  } while (error > 0 && at > 0);
  write_text("agent_host launcher: ");
  write_text(step);
  write_text(" failed, errno ");
  write_text(number + at);
  write_text("\n");
  ::_exit(CHostProcess::kNamespaceFailure);
}

// Points /var/log/version_control of the new mount namespace at `version_file`.
void redirect_version_control(const char* version_file, const char* content, std::size_t length) {
  // An existing file is covered by a bind mount that only this private mount namespace sees.
  if (::access(kVersionControl, F_OK) == 0) {
    if (::mount(version_file, kVersionControl, nullptr, MS_BIND, nullptr) != 0) {
      child_fail("bind-mounting over /var/log/version_control");
    }
    return;
  }
  // With no file to cover, a small tmpfs hides the host's /var/log, and the file is created fresh
  // inside it.
  if (::mount("tmpfs", kVarLog, "tmpfs", 0, "mode=0755,size=1m") != 0) {
    child_fail("mounting a tmpfs over /var/log");
  }
  // The content is a pointer and length prepared in the parent, because the child may not
  // allocate.
  int fd = ::open(kVersionControl, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, content, length) != static_cast<ssize_t>(length)) {
    child_fail("writing /var/log/version_control");
  }
  ::close(fd);
}

// Hides /var/log/version_control and the default install directory.
void hide_install_dir_names() {
  // With both directories empty, neither the version file nor the default install directory can be
  // found.
  if (::mount("tmpfs", kVarLog, "tmpfs", 0, "mode=0755,size=1m") != 0) {
    child_fail("mounting a tmpfs over /var/log");
  }
  if (::mount("tmpfs", kUsrLocal, "tmpfs", 0, "mode=0755,size=1m") != 0) {
    child_fail("mounting a tmpfs over /usr/local");
  }
}

// `version_file` null: no version_control at all. `etc_overlay` non-null:
// the mount options of an overlay to put over /etc.
void enter_private_namespaces(const char* version_file, const char* content, std::size_t length,
                              const char* etc_overlay) {
  // Mounts are made recursively private right after unshare, so none of the mounts below
  // propagates back to the parent's namespace.
  if (::unshare(kNamespaceFlags) != 0) child_fail("unshare of mount, network and IPC");
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    child_fail("making the mounts private");
  }
  if (version_file != nullptr) {
    redirect_version_control(version_file, content, length);
  } else {
    hide_install_dir_names();
  }
  // /etc is overlaid only when use_private_etc has prepared options.
  if (etc_overlay != nullptr && ::mount("overlay", "/etc", "overlay", 0, etc_overlay) != 0) {
    child_fail("mounting an overlay over /etc");
  }
  // A new network namespace starts with only a loopback device, and it is down.
  if (!bring_loopback_up()) child_fail("bringing lo up");
}

}  // namespace

CHostProcess::CHostProcess(const std::string& log_path) : log_path_(log_path) {}

// A child that is still running is killed and reaped, so no test leaves a host behind.
CHostProcess::~CHostProcess() {
  if (pid_ > 0) stop(SIGKILL);
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

// Results of any previous run are cleared first; a second start while a child is running is
// refused.
bool CHostProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         int timeout_ms) {
  serving_line_.clear();
  socket_path_.clear();
  error_.clear();
  if (pid_ > 0) {
    error_ = "agent_host is already running";
    return false;
  }
  if (!spawn(program, arguments)) return false;
  if (await_serving_line(timeout_ms)) return true;
  // On failure, error_ also names the log file, where the child's stderr went.
  error_ += "; see " + log_path_;
  return false;
}

// mkdir results are ignored, so existing directories are fine. The socket goes to
// install_dir/tmp/agent.sock, and --plugins is passed only when plugins is non-empty.
bool CHostProcess::start(const std::string& program, const std::string& install_dir,
                         const std::string& plugin_dir, const std::string& plugins,
                         int timeout_ms) {
  ::mkdir((install_dir + "/tmp").c_str(), 0700);
  ::mkdir((install_dir + "/runlog").c_str(), 0700);
  std::vector<std::string> arguments = {"--install-dir", install_dir,
                                        "--socket",      install_dir + kSocketInInstall,
                                        "--plugin-dir",  plugin_dir};
  if (!plugins.empty()) {
    arguments.push_back("--plugins");
    arguments.push_back(plugins);
  }
  return start(program, arguments, timeout_ms);
}

bool CHostProcess::spawn(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // argv points into program and arguments, which stay alive until execv.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
  // Appending means the output of successive starts accumulates in one log. dup2 clears
  // close-on-exec on fds 1 and 2, so only the copies survive exec.
  int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) {
    error_ = "cannot open " + log_path_;
    return false;
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(log_fd);
    error_ = "pipe failed";
    return false;
  }
  // Built before fork, because the child may not allocate; the parent also writes it to the
  // version file.
  std::string version_line = private_install_dir_ + "\n";
  if (private_namespaces_ && name_install_dir_ && !write_version_file(version_line)) {
    ::close(out[0]);
    ::close(out[1]);
    ::close(log_fd);
    return false;
  }
  // The child redirects its output, enters namespaces if asked and execs; exit code 127 means exec
  // failed.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
    if (private_namespaces_) {
      enter_private_namespaces(name_install_dir_ ? version_file_.c_str() : nullptr,
                               version_line.data(), version_line.size(),
                               etc_overlay_.empty() ? nullptr : etc_overlay_.c_str());
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(log_fd);
  // The parent has closed its write end, so a read returns EOF once the child exits.
  stdout_fd_ = out[0];
  exit_status_ = -1;
  // On fork failure pid_ is -1 and the call reports false.
  if (pid_ < 0) error_ = "fork failed";
  return pid_ > 0;
}

// Output accumulates because the mark and its newline may arrive in different chunks; the stored
// line excludes the newline. A timeout kills the child, and EOF reaps it and reports its status.
bool CHostProcess::await_serving_line(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string seen;
  for (;;) {
    pollfd watch = {stdout_fd_, POLLIN, 0};
    int ready = ::poll(&watch, 1, remaining_ms(deadline));
    // Interrupted polls are retried with the time that remains.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      stop(SIGKILL);
      error_ = "agent_host printed no serving line within " + std::to_string(timeout_ms) + " ms";
      return false;
    }
    char chunk[512];
    ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = "agent_host ended before serving, status " + std::to_string(wait_exit());
      return false;
    }
    seen.append(chunk, static_cast<std::size_t>(n));
    std::string::size_type mark = seen.find(kServingMark);
    std::string::size_type end = mark == std::string::npos ? mark : seen.find('\n', mark);
    if (end != std::string::npos) {
      serving_line_ = seen.substr(mark, end - mark);
      socket_path_ = socket_of(serving_line_);
      return true;
    }
  }
}

void CHostProcess::use_private_namespaces(const std::string& install_dir) {
  private_namespaces_ = true;
  private_install_dir_ = install_dir;
  // The version file sits in install_dir, and the line written to it names install_dir.
  version_file_ = install_dir + kVersionFileName;
  name_install_dir_ = true;
}

// No version file is written; the child hides /var/log and /usr/local instead.
void CHostProcess::use_private_namespaces_unnamed() {
  private_namespaces_ = true;
  private_install_dir_.clear();
  version_file_.clear();
  name_install_dir_ = false;
}

bool CHostProcess::use_private_etc(const std::string& dir) {
  std::string why;
  // prepare_etc_overlay fills etc_overlay_; on failure its reason becomes error_.
  if (!prepare_etc_overlay(dir, etc_overlay_, why)) {
    error_ = why;
    return false;
  }
  return true;
}

bool CHostProcess::write_version_file(const std::string& line) {
  // "we" opens the file with close-on-exec.
  std::FILE* file = std::fopen(version_file_.c_str(), "we");
  bool written = file != nullptr && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // A failing fclose also counts as a failed write, since buffered data is flushed there.
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) error_ = "cannot write " + version_file_;
  return written;
}

// Tries the same unshare in a throwaway child, which exits 0 on success or (errno & 0x7F) + 1.
// EPERM (1) thus exits 2 and is decoded back to 1.
bool CHostProcess::namespaces_available(std::string& why) {
  pid_t child = ::fork();
  if (child == 0) {
    bool made = ::unshare(kNamespaceFlags) == 0 &&
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    ::_exit(made ? 0 : (errno & 0x7F) + 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    why = "cannot fork to try namespaces";
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  int error = WIFEXITED(status) ? WEXITSTATUS(status) - 1 : 0;
  why = std::string("new mount, network and IPC namespaces are refused here (") +
        (error > 0 ? std::strerror(error) : "the trial ended abnormally") +
        "); run as root on a kernel that allows them";
  return false;
}

std::string CHostProcess::ipc_namespace() const {
  // Empty when no child is running.
  return pid_ > 0 ? "/proc/" + std::to_string(pid_) + "/ns/ipc" : std::string();
}

int CHostProcess::stop(int signal_number, int timeout_ms) {
  // Signals the child only if one is running, then reaps it.
  if (pid_ > 0) ::kill(pid_, signal_number);
  return wait_exit(timeout_ms);
}

// Polls every kReapPollMs. At the deadline the child is killed and reaped with a blocking wait.
// With no child, it returns the last recorded status.
int CHostProcess::wait_exit(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pid_ > 0 && !reaped(false)) {
    if (remaining_ms(deadline) == 0) {
      ::kill(pid_, SIGKILL);
      reaped(true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
  }
  return exit_status_;
}

// On a reap pid_ becomes -1, and the status is the exit code, 128 plus the signal (SIGKILL gives
// 137), or -1 when waitpid failed.
bool CHostProcess::reaped(bool block) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  pid_ = -1;
  if (done < 0) {
    exit_status_ = -1;
  } else if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else {
    exit_status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  return true;
}

// Reads the whole log, including the output of earlier starts.
std::string CHostProcess::log_text() const { return read_file(log_path_); }

}  // namespace test_support
