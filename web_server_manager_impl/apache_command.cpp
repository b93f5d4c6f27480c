/*
 * Runs an outside program with fork and execv and no shell. resolve finds the program on PATH.
 * run_program builds argv and opens /dev/null and an optional pipe before forking. exec_child puts
 * those descriptors on the standard ones. The parent then drains the pipe with read_all, keeping
 * at most kMaxProgramOutput bytes, before it waits for the child's status.
 */
#include "web_server_manager_impl/apache_command.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace apache {
namespace {

// Searched when PATH is unset.
const char kDefaultPath[] = "/usr/bin:/bin";
// exec_child exits with this when a dup2 or the exec fails, and the caller sees it in the wait
// status.
const int kCannotRun = 127;

bool executable_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program to exec for `name`: itself when it holds a "/", else the
// first executable "<dir>/<name>" of PATH (an empty entry is the working
// directory), else the name itself, whose exec then fails.
std::string resolve(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : kDefaultPath;
  std::size_t start = 0;
  // The "<=" lets a trailing ":" count as one more empty entry, so PATH "/usr/bin:" tries
  // "/usr/bin/name" and then "./name".
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return name;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Only async-signal-safe calls: the parent may have other threads.
[[noreturn]] void exec_child(const std::string& program, char* const* argv, int null_fd,
                             int output_fd, bool quiet_errors) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(null_fd, STDIN_FILENO) < 0) ::_exit(kCannotRun);
  if (output_fd >= 0 && ::dup2(output_fd, STDOUT_FILENO) < 0) ::_exit(kCannotRun);
  if (quiet_errors && ::dup2(null_fd, STDERR_FILENO) < 0) ::_exit(kCannotRun);
  ::execv(program.c_str(), argv);
  ::_exit(kCannotRun);
}

void read_all(int fd, std::string& output) {
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // Once the cap is reached, room is 0 and nothing more is appended, but reading goes on to end
    // of file so the child never blocks on a full pipe.
    std::size_t room = kMaxProgramOutput - output.size();
    output.append(chunk, static_cast<std::size_t>(got) < room ? got : room);
  }
}

}  // namespace

int run_program(const std::vector<std::string>& words, std::string* output, bool quiet_errors) {
  if (words.empty()) return -1;
  std::string program = resolve(words[0]);
  std::vector<char*> argv;
  // argv is built before fork because the child may only make async-signal-safe calls; its
  // pointers stay valid while `words` lives.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  // O_CLOEXEC keeps these descriptors out of the exec'd program; the copies dup2 places on 0, 1
  // and 2 do not carry the flag.
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return -1;
  int pipe_fds[2] = {-1, -1};
  if (output != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    close_fd(null_fd);
    return -1;
  }
  pid_t child = ::fork();
  // Without `output`, pipe_fds[1] stays -1, so the child keeps the standard output it inherited.
  if (child == 0) exec_child(program, argv.data(), null_fd, pipe_fds[1], quiet_errors);
  close_fd(null_fd);
  // The parent must close its write end before reading, or read_all would never see end of file.
  close_fd(pipe_fds[1]);
  if (child < 0) {
    close_fd(pipe_fds[0]);
    return -1;
  }
  if (output != nullptr) {
    output->clear();
    read_all(pipe_fds[0], *output);
    close_fd(pipe_fds[0]);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it; any other failure returns -1.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace apache
