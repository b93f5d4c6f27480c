#include "CTestDataService.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "TempDir.h"
#include "test_support/test_paths.h"

extern char** environ;

namespace test_support {

namespace {

const char kPortFile[] = "/port";
const char kHangFile[] = "/hang";
const char kRequestsDir[] = "/requests";
const char kLogFile[] = "/service.log";
const char kHeadSuffix[] = ".head";
const char kHost[] = "127.0.0.1:";
const int kPollMs = 20;

using Clock = std::chrono::steady_clock;

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The stems ("000001", ...) of the requests recorded in `dir`, sorted.
std::vector<std::string> recorded_stems(const std::string& dir) {
  std::vector<std::string> stems;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return stems;
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (ends_with(name, kHeadSuffix))
      stems.push_back(name.substr(0, name.size() - (sizeof(kHeadSuffix) - 1)));
  }
  ::closedir(listing);
  std::sort(stems.begin(), stems.end());
  return stems;
}

}  // namespace

const int CTestDataService::kStartTimeoutMs;
const int CTestDataService::kStopTimeoutMs;

CTestDataService::CTestDataService(const std::string& dir) : dir_(dir) {}

CTestDataService::~CTestDataService() { stop(); }

bool CTestDataService::start(int timeout_ms) {
  error_.clear();
  if (pid_ > 0) {
    error_ = "already running";
    return false;
  }
  std::string python = AGENT_PYTHON3;
  std::string script = AGENT_TEST_DATA_SERVICE_SCRIPT;
  if (python.empty()) {
    error_ = "no python3 was found when the build was configured";
    return false;
  }
  ::unlink((dir_ + kPortFile).c_str());
  std::string log = dir_ + kLogFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv = {&python[0], &script[0], &dir_[0], nullptr};
  int failure = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    pid_ = -1;
    error_ = "cannot run " + python;
    return false;
  }
  if (await_port(timeout_ms)) return true;
  stop();
  error_ += "; its log: " + read_file(log);
  return false;
}

bool CTestDataService::await_port(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string port = read_file(dir_ + kPortFile);
    if (!port.empty()) {
      address_ = kHost + port;
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the service ended before it listened";
      return false;
    }
    if (Clock::now() >= deadline) {
      error_ = "the service wrote no port in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void CTestDataService::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
  int status = 0;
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

bool CTestDataService::set_hang(bool hang) {
  std::string path = dir_ + kHangFile;
  if (!hang) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  std::ofstream out(path);
  return static_cast<bool>(out);
}

std::vector<CTestDataService::Request> CTestDataService::requests() const {
  std::vector<Request> requests;
  std::string dir = dir_ + kRequestsDir;
  for (const std::string& stem : recorded_stems(dir)) {
    Request request;
    std::istringstream head(read_file(dir + "/" + stem + kHeadSuffix));
    std::string line;
    if (std::getline(head, line) && line.compare(0, 5, "POST ") == 0) request.path = line.substr(5);
    while (std::getline(head, line)) request.headers.push_back(line);
    request.body = read_file(dir + "/" + stem + ".body");  // written before the head
    requests.push_back(request);
  }
  return requests;
}

bool CTestDataService::await_requests(std::size_t count, int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (recorded_stems(dir_ + kRequestsDir).size() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

}  // namespace test_support
