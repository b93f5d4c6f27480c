// A monitoring data service for tests: tests/dataservice/fake_data_service.py
// run as a child process on 127.0.0.1 (plain HTTP) with a port of its own
// choosing. It answers every POST with 200 and records it; set_hang(true)
// makes it record and then never answer, for time-out and abort tests.
//
// Usage: construct over an existing empty directory (e.g. a TempDir), then
// start(); point the client at address(). Everything the service writes
// stays in that directory; its output goes to <dir>/service.log. stop() (and
// the destructor) ends it with SIGTERM, then SIGKILL. Not thread-safe.
#ifndef TEST_SUPPORT_CTESTDATASERVICE_H_
#define TEST_SUPPORT_CTESTDATASERVICE_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "test_support/CPythonServer.h"

namespace test_support {

class CTestDataService {
 public:
  static const int kStartTimeoutMs = 30000;

  // One POST as the service received it.
  struct Request {
    std::string path;
    std::vector<std::string> headers;  // "Name: value", as the client wrote them
    std::string body;                  // raw bytes
  };

  explicit CTestDataService(const std::string& dir);
  ~CTestDataService();
  CTestDataService(const CTestDataService&) = delete;
  CTestDataService& operator=(const CTestDataService&) = delete;

  // Starts the service and waits until it listens. False (reason in error())
  // when it is already running, python3 cannot run, or no port is written
  // within the timeout (it is then killed).
  bool start(int timeout_ms = kStartTimeoutMs);
  void stop();

  // "127.0.0.1:<port>" of the running service.
  const std::string& address() const { return server_.address(); }
  // From the next request on, record and never answer (true) or answer.
  bool set_hang(bool hang);

  // Every POST recorded so far, in arrival order.
  std::vector<Request> requests() const;
  // Waits until at least `count` POSTs are recorded; false after
  // `timeout_ms`.
  bool await_requests(std::size_t count, int timeout_ms);

  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  CPythonServer server_;
  std::string error_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_CTESTDATASERVICE_H_
