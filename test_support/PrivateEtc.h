// A private /etc for tests that read or write files there (the machine id,
// the host name, /etc/issue): the calling process moves into a mount
// namespace of its own in which /etc is an overlay. Reads see the machine's
// files; every write, new file or deletion lands in a directory of the test
// and never reaches the machine.
#ifndef TEST_SUPPORT_PRIVATEETC_H_
#define TEST_SUPPORT_PRIVATEETC_H_

#include <string>

#include "TempDir.h"

namespace test_support {

// Call before any thread starts (a threaded process cannot change its mount
// namespace). `dir` must exist and be empty; it receives the overlay's upper
// and work directories. False with `why` when the kernel refuses.
bool enter_private_etc(const std::string& dir, std::string& why);

// The mount options of such an overlay over /etc with `dir` as above, for a
// child that mounts it itself ("lowerdir=/etc,upperdir=<dir>/upper,...").
// Makes the two directories.
bool prepare_etc_overlay(const std::string& dir, std::string& options, std::string& why);

// A private /etc (the overlay above) and an empty /var/log (a tmpfs, so
// that /var/log/version_control can name a test's install directory) for
// the whole process, for test and benchmark mains. The mounts are detached
// and the overlay's scratch directory removed when the object goes.
class CPrivateMounts {
 public:
  CPrivateMounts() = default;
  ~CPrivateMounts();
  CPrivateMounts(const CPrivateMounts&) = delete;
  CPrivateMounts& operator=(const CPrivateMounts&) = delete;

  // Call before any thread starts. False with `why` when the kernel refuses.
  bool enter(std::string& why);

 private:
  TempDir scratch_;
  bool entered_ = false;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_PRIVATEETC_H_
