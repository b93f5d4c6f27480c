// A scripted HTTPS cloud center for tests: tests/center/fake_center.py run
// as a child process on 127.0.0.1 with a port of its own choosing.
//
// Usage: construct over an existing empty directory (e.g. a TempDir), then
// start(); point the client at address(), with ca_file() to have the
// certificate checked (other_ca_file() names a CA that must not accept it).
// script() decides how each path answers; requests() returns what the
// center received. Everything the center writes stays in that directory.
//
// The child's standard output and error go to <dir>/center.log. stop() (and
// the destructor) ends it with SIGTERM, then SIGKILL. Not thread-safe; one
// center per object.
#ifndef TEST_SUPPORT_CTESTCENTER_H_
#define TEST_SUPPORT_CTESTCENTER_H_

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "test_support/CPythonServer.h"

namespace test_support {

class CTestCenter {
 public:
  static const int kStartTimeoutMs = 30000;  // generous: it makes its certificates first

  // One answer of the center. By default: status 200 and `body` at once.
  struct Answer {
    int status = 200;
    std::string body;                   // raw bytes
    std::vector<std::size_t> split_at;  // cut points: the pieces are sent apart,
    int pause_ms = 100;                 // with this pause between two of them
    int delay_ms = 0;                   // wait before answering
    bool close = false;                 // hang up without any answer
    long long garbage = -1;             // >= 0: a 200 header, that many garbage bytes, hang up

    static Answer with_body(const std::string& body, int status = 200);
  };

  // One request as the center received it.
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names as the client wrote them
    std::string body;                            // raw bytes
  };

  explicit CTestCenter(const std::string& dir);
  ~CTestCenter();
  CTestCenter(const CTestCenter&) = delete;
  CTestCenter& operator=(const CTestCenter&) = delete;

  // Starts the center and waits until it listens. False (reason in error())
  // when it is already running, python3 cannot run, or it writes no port
  // within the timeout (it is then killed).
  bool start(int timeout_ms = kStartTimeoutMs);
  // Ends a running center; nothing when none runs.
  void stop();

  // "127.0.0.1:<port>" of the running center.
  const std::string& address() const { return server_.address(); }
  // The CA that signed the center's certificate, and one that did not.
  std::string ca_file() const;
  std::string other_ca_file() const;

  // From the next request on, `path` answers with `answers` in order, the
  // last one repeating (an empty list: status 404). Other paths keep their
  // answers; every path's count starts again. False when the script cannot
  // be written.
  bool script(const std::string& path, const std::vector<Answer>& answers);

  // Every request received so far, in arrival order. A request shows here
  // before its answer is sent.
  std::vector<Request> requests() const;

  const std::string& error() const { return error_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::map<std::string, std::vector<Answer>> answers_;
  unsigned int generation_ = 0;  // of the script file
  CPythonServer server_;
  std::string error_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_CTESTCENTER_H_
