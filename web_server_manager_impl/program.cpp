/*
 * Runs outside programs through fork and execve without a shell, and judges the executable behind
 * a process. run_program resolves the name on PATH and builds argv and the changed environment
 * before fork. The child then only rewires its descriptors and execs, while the parent drains the
 * optional output pipe before it waits. process_list and run_php_hook call run_program with fixed
 * words. trusted_process_executable reads /proc/<pid>/exe, refuses a deleted or replaced file by
 * comparing device and inode, and then applies trusted_by_root's owner and mode test.
 */
#include "web_server_manager_impl/program.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "utility/CUnixHelper.h"

extern char** environ;

namespace wsm {
namespace {

// This search list is used only when PATH is unset in the parent's environment.
const char kDefaultPath[] = "/usr/bin:/bin";
// This is the exit status of a child whose descriptor setup or execve failed, so a caller sees it
// as a normal exit with 127.
const int kCannotRun = 127;
// The kernel appends this suffix to a /proc/<pid>/exe target whose file has been unlinked.
const char kDeletedSuffix[] = " (deleted)";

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
  // The test is `<=` so that an empty last entry is still tried. For example, "a:" checks "a/name"
  // and then "./name".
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
[[noreturn]] void exec_child(const std::string& program, char* const* argv, char* const* envp,
                             int null_fd, int output_fd, const ProgramOptions& options) {
  // A signal mask is inherited across fork and execve, so the child clears it before the program
  // starts.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(null_fd, STDIN_FILENO) < 0) ::_exit(kCannotRun);
  if (output_fd >= 0 && ::dup2(output_fd, STDOUT_FILENO) < 0) ::_exit(kCannotRun);
  if (options.errors_to_output) {
    // This runs after standard output was redirected, so standard error follows it into the pipe
    // when one exists.
    if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(kCannotRun);
  } else if (options.quiet_errors && ::dup2(null_fd, STDERR_FILENO) < 0) {
    ::_exit(kCannotRun);
  }
  ::execve(program.c_str(), argv, envp);
  ::_exit(kCannotRun);
}

// The child's environment: the caller's with `changes` applied. Built
// before fork, because the child may only make async-signal-safe calls.
std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
  // The environment is copied from `environ` by value, so later setenv calls in other threads do
  // not change what the child gets.
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  for (const std::string& change : changes) {
    // A bare "NAME" has no '=', so find gives npos and substr takes the whole string as the name.
    std::string name = change.substr(0, change.find('='));
    std::string prefix = name + "=";
    for (auto it = entries.begin(); it != entries.end();) {
      // Every entry beginning with "NAME=" is erased. Matching on the "=" keeps "PATH" from also
      // removing "PATHEXT".
      it = it->compare(0, prefix.size(), prefix) == 0 ? entries.erase(it) : it + 1;
    }
    // The new entry is appended only for "NAME=value". A bare name leaves the variable removed.
    if (change.find('=') != std::string::npos) entries.push_back(change);
  }
  return entries;
}

std::vector<char*> pointers(const std::vector<std::string>& words) {
  std::vector<char*> result;
  // The pointers stay valid only while `words` lives and is unchanged. The const_cast only
  // satisfies execve's `char* const*` type.
  for (const std::string& word : words) result.push_back(const_cast<char*>(word.c_str()));
  result.push_back(nullptr);
  return result;
}

void read_all(int fd, std::string& output) {
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // Once the output holds kMaxProgramOutput bytes, `room` is 0. Later chunks are still read, so
    // the writer never blocks, but they are dropped.
    std::size_t room = kMaxProgramOutput - output.size();
    output.append(chunk, static_cast<std::size_t>(got) < room ? got : room);
  }
}

}  // namespace

int run_program(const std::vector<std::string>& words, const ProgramOptions& options) {
  if (words.empty()) return -1;
  std::string program = resolve(words[0]);
  std::vector<char*> argv = pointers(words);
  std::vector<std::string> environment = child_environment(options.environment);
  std::vector<char*> envp = pointers(environment);
  std::string* output = options.output;

  // O_CLOEXEC keeps this descriptor and the pipe out of any program exec'd by other threads. The
  // dup2 copies made in the child do not carry the flag.
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return -1;
  int pipe_fds[2] = {-1, -1};
  // The pipe exists only when output is collected. Otherwise pipe_fds[1] stays -1, and exec_child
  // leaves standard output inherited.
  if (output != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    close_fd(null_fd);
    return -1;
  }
  pid_t child = ::fork();
  if (child == 0) exec_child(program, argv.data(), envp.data(), null_fd, pipe_fds[1], options);
  close_fd(null_fd);
  // The parent must close its write end, or read_all would never see end of file after the child
  // exits.
  close_fd(pipe_fds[1]);
  if (child < 0) {
    close_fd(pipe_fds[0]);
    return -1;
  }
  if (output != nullptr) {
    output->clear();
    // Output is drained before waitpid. Waiting first could deadlock with a child blocked on a
    // full pipe.
    read_all(pipe_fds[0], *output);
    close_fd(pipe_fds[0]);
  }
  int status = 0;
  // The wait is retried only after an interrupting signal. Any other failure returns -1 even
  // though the child was started.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int run_program(const std::vector<std::string>& words, std::string* output, bool quiet_errors) {
  ProgramOptions options;
  options.output = output;
  options.quiet_errors = quiet_errors;
  return run_program(words, options);
}

void run_php_hook(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{utility::CUnixHelper::get_zelmor_path() + "/resolve_php_path"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  run_program(words);
}

std::string process_list() {
  std::string output;
  // Only a failure to start ps empties the output. A nonzero exit of ps keeps whatever it printed.
  if (run_program({"ps", "-ef"}, &output) == -1) output.clear();
  return output;
}

bool exited_cleanly(int status) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool trusted_by_root(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool trusted_by_root(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && trusted_by_root(info);
}

bool trusted_process_executable(const std::string& pid, std::string& exe) {
  // Decimal digits only, so the link path is always "/proc/<digits>/exe" and never climbs
  // elsewhere.
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  std::string link = "/proc/" + pid + "/exe";
  char target[PATH_MAX];
  ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  // The buffer is one byte short of PATH_MAX, and readlink does not terminate it, so `length`
  // bytes are taken as they are.
  if (length <= 0) return false;
  exe.assign(target, static_cast<std::size_t>(length));
  std::size_t suffix = std::strlen(kDeletedSuffix);
  if (exe.size() >= suffix && exe.compare(exe.size() - suffix, suffix, kDeletedSuffix) == 0)
    return false;
  // The link's own status is that of the running image; the path must
  // still name that same file.
  struct stat running;
  struct stat named;
  // stat on the link follows it to the image the process runs. stat on `exe` follows the path as
  // it now resolves.
  if (::stat(link.c_str(), &running) != 0 || ::stat(exe.c_str(), &named) != 0) return false;
  // The same device and inode shows the path still names the running file. A file swapped in after
  // start fails here.
  if (running.st_dev != named.st_dev || running.st_ino != named.st_ino) return false;
  return trusted_by_root(running);
}

}  // namespace wsm
