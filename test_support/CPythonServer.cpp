/*
 * Runs a python3 test server as a child process and reports when it listens. start() removes any
 * old DIR/port file, so a port left by an earlier run is never taken for the new child's, then
 * spawns the interpreter with the script and directory as arguments. await_port() then polls
 * DIR/port every 20 ms until the child writes it, ends, or the deadline passes. pid_ and address_
 * are the state shared with stop(), which sends SIGTERM, falls back to SIGKILL and resets both.
 */
#include "CPythonServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "test_support/test_paths.h"

// posix_spawn passes this as the child's environment, so the child gets the same variables as this
// process.
extern char** environ;

namespace test_support {

namespace {

const char kPortFile[] = "/port";
const char kHost[] = "127.0.0.1:";
const int kPollMs = 20;

using Clock = std::chrono::steady_clock;

}  // namespace

// Definition of the static constant, needed because std::chrono::milliseconds takes its count by
// reference below.
const int CPythonServer::kStopTimeoutMs;

CPythonServer::CPythonServer(std::string script, std::string dir, std::string what,
                             std::string log_name)
    : script_(std::move(script)),
      dir_(std::move(dir)),
      what_(std::move(what)),
      log_path_(dir_ + "/" + log_name) {}

CPythonServer::~CPythonServer() { stop(); }

bool CPythonServer::start(int timeout_ms, std::string& error) {
  error.clear();
  if (pid_ > 0) {
    error = "already running";
    return false;
  }
  std::string python = AGENT_PYTHON3;
  if (python.empty()) {
    error = "no python3 was found when the build was configured";
    return false;
  }
  ::unlink((dir_ + kPortFile).c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads /dev/null; standard output is appended to the log and standard error is
  // duplicated onto it, so both streams share one file.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // posix_spawn wants non-const char* arguments, so the strings are copied into locals whose
  // buffers argv can point at.
  std::string script = script_;
  std::string dir = dir_;
  std::vector<char*> argv = {&python[0], &script[0], &dir[0], nullptr};
  // The interpreter is run by its configured path, not looked up in PATH.
  int failure = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    pid_ = -1;
    error = "cannot run " + python;
    return false;
  }
  // After a timeout the child still runs and stop() kills it; if it already ended, pid_ is -1 and
  // stop() does nothing. Either way its log ends up in the error text.
  if (await_port(timeout_ms, error)) return true;
  stop();
  error += "; its log: " + read_file(log_path_);
  return false;
}

bool CPythonServer::await_port(int timeout_ms, std::string& error) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string port = read_file(dir_ + kPortFile);
    if (!port.empty()) {
      address_ = kHost + port;
      return true;
    }
    int status = 0;
    // A child that ended without writing a port is reaped here and pid_ cleared, so the stop() in
    // start() has nothing left to do.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = what_ + " ended before it listened";
      return false;
    }
    if (Clock::now() >= deadline) {
      error = what_ + " wrote no port in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void CPythonServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
  int status = 0;
  // Zero means the child still runs; once it is reaped, or waitpid fails, the loop ends.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  pid_ = -1;
  address_.clear();
}

}  // namespace test_support
