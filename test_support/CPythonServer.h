// A test server written in python3, run as a child process as
// `python3 SCRIPT DIR`: its standard output and error are appended to a log
// file in DIR, and it announces that it listens on 127.0.0.1 by writing its
// port to DIR/port. The scripted cloud center and the data service of the
// tests are such servers.
//
// Not thread-safe; one child at a time per object. The destructor stops a
// child still running.
#ifndef TEST_SUPPORT_CPYTHONSERVER_H_
#define TEST_SUPPORT_CPYTHONSERVER_H_

#include <sys/types.h>

#include <string>

namespace test_support {

class CPythonServer {
 public:
  static const int kStopTimeoutMs = 10000;

  // `what` names the server in error texts ("the center"); `log_name` is
  // the log file's name below `dir`.
  CPythonServer(std::string script, std::string dir, std::string what, std::string log_name);
  ~CPythonServer();
  CPythonServer(const CPythonServer&) = delete;
  CPythonServer& operator=(const CPythonServer&) = delete;

  // Starts the child and waits until it wrote its port. False, with `error`
  // (its log appended), when one already runs, python3 cannot run, or no
  // port comes within `timeout_ms` (the child is then stopped).
  bool start(int timeout_ms, std::string& error);
  // Ends the child with SIGTERM, then SIGKILL after kStopTimeoutMs; nothing
  // when none runs.
  void stop();

  // "127.0.0.1:<port>" of the running child; empty when none runs.
  const std::string& address() const { return address_; }

 private:
  bool await_port(int timeout_ms, std::string& error);

  const std::string script_;
  const std::string dir_;
  const std::string what_;
  const std::string log_path_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_CPYTHONSERVER_H_
