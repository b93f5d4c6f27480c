/*
 * Runs a Python fake service through CPythonServer over a test directory and reads back what that
 * service records there. Each POST appears as a pair of files in <dir>/requests that share a stem:
 * a ".head" file holds the request line and headers, and a ".body" file holds the body. requests()
 * and await_requests() both find requests by listing the ".head" files, so a request counts only
 * once its head exists. set_hang creates or removes the marker file <dir>/hang. address() has
 * meaning only after start() succeeds, and the destructor calls stop().
 */
#include "CTestDataService.h"

#include <dirent.h>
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

namespace test_support {

namespace {

const char kHangFile[] = "/hang";
const char kRequestsDir[] = "/requests";
const char kHeadSuffix[] = ".head";
const int kPollMs = 20;

using Clock = std::chrono::steady_clock;

// The size check comes first, so compare never gets a start position that wrapped below zero.
bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The stems ("000001", ...) of the requests recorded in `dir`, sorted.
std::vector<std::string> recorded_stems(const std::string& dir) {
  std::vector<std::string> stems;
  // A directory that is absent or cannot be opened yields an empty list, which await_requests
  // treats as zero requests so far.
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return stems;
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    // sizeof(kHeadSuffix) - 1 is the suffix length without the terminating NUL: 6 - 1 = 5 for
    // ".head", so "000001.head" gives "000001".
    if (ends_with(name, kHeadSuffix))
      stems.push_back(name.substr(0, name.size() - (sizeof(kHeadSuffix) - 1)));
  }
  ::closedir(listing);
  // readdir returns names in no fixed order; sorting the zero-padded stems as text puts them back
  // in arrival order.
  std::sort(stems.begin(), stems.end());
  return stems;
}

}  // namespace

// Out-of-class definition of the constant initialized in the class, needed if it is ever odr-used,
// for example bound to a const reference such as a default argument.
const int CTestDataService::kStartTimeoutMs;

CTestDataService::CTestDataService(const std::string& dir)
    : dir_(dir), server_(AGENT_TEST_DATA_SERVICE_SCRIPT, dir, "the service", "service.log") {}

CTestDataService::~CTestDataService() { stop(); }

// On failure, server_ writes the reason into error_, which error() exposes.
bool CTestDataService::start(int timeout_ms) { return server_.start(timeout_ms, error_); }

void CTestDataService::stop() { server_.stop(); }

bool CTestDataService::set_hang(bool hang) {
  std::string path = dir_ + kHangFile;
  // Turning hang off succeeds when the marker is removed or was never there; any other unlink
  // failure returns false.
  if (!hang) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  // An empty file is enough to turn hang on, so success only depends on whether the stream opened.
  std::ofstream out(path);
  return static_cast<bool>(out);
}

std::vector<CTestDataService::Request> CTestDataService::requests() const {
  std::vector<Request> requests;
  std::string dir = dir_ + kRequestsDir;
  for (const std::string& stem : recorded_stems(dir)) {
    Request request;
    // A head that cannot be read gives empty text, which leaves both path and headers empty.
    std::istringstream head(read_file(dir + "/" + stem + kHeadSuffix));
    std::string line;
    // Only a first line starting with "POST " sets the path ("POST /data" gives "/data"); any
    // other first line is consumed and dropped, and every later line becomes a header.
    if (std::getline(head, line) && line.compare(0, 5, "POST ") == 0) request.path = line.substr(5);
    while (std::getline(head, line)) request.headers.push_back(line);
    request.body = read_file(dir + "/" + stem + ".body");  // written before the head
    requests.push_back(request);
  }
  return requests;
}

bool CTestDataService::await_requests(std::size_t count, int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Re-lists the directory every kPollMs (20 ms) until enough heads exist or the deadline passes;
  // a count of 0 returns true at once.
  while (recorded_stems(dir_ + kRequestsDir).size() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

}  // namespace test_support
