// Runs a test body inside fresh PID, mount, network, IPC and UTS namespaces,
// for tests that start real servers which must never meet the machine's own:
// the body sees only its own processes (a fresh /proc), mounts it makes stay
// private, and its network is a loopback interface that is up and nothing
// else. Everything the body started is killed when the body returns.
//
// Layout: the calling process forks a child that unshares the namespaces and
// forks the namespace's PID 1; PID 1 mounts /proc, brings lo up and forks the
// body as PID 2, then reaps every process that ends in the namespace (servers
// that daemonise are re-parented to it) until the body has returned.
#ifndef TEST_SUPPORT_CPRIVATENAMESPACES_H_
#define TEST_SUPPORT_CPRIVATENAMESPACES_H_

#include <functional>
#include <string>

namespace test_support {

// Brings the loopback interface of the calling process's network namespace
// up. System calls only (no allocation), so a forked child of a threaded
// process may call it. False when the kernel refuses.
bool bring_loopback_up();

class CPrivateNamespaces {
 public:
  // Call before any thread starts, as root. Runs `body` in the namespaces
  // and returns its result as an exit status (0 to 255; 128 + the signal
  // when it was killed). Returns -1 with `why` when the namespaces cannot be
  // made; `body` has not run then.
  static int run(const std::function<int()>& body, std::string& why);

 private:
  // In the child that unshared: forks PID 1 and relays its status.
  static int relay_init(const std::function<int()>& body, int report_fd);
  // PID 1: prepares the namespace, runs the body as PID 2, reaps.
  static int run_init(const std::function<int()>& body, int report_fd);
};

}  // namespace test_support

#endif  // TEST_SUPPORT_CPRIVATENAMESPACES_H_
