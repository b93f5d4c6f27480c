// Shared set-up of the cloud-center tests. The test binary runs in a mount
// namespace of its own (see main.cpp): /etc is an overlay whose writes stay
// in a scratch directory, and /var/log is an empty tmpfs, so the machine id,
// the host files and /var/log/version_control can be written freely.
#ifndef CLOUD_CENTER_TESTS_CENTERTEST_H_
#define CLOUD_CENTER_TESTS_CENTERTEST_H_

#include <string>

namespace center_test {

// Whether main could make the namespace; false skips the tests that need it.
extern bool g_private_mounts;
extern std::string g_why_not;

// Names `install_dir` in /var/log/version_control.
void name_install_dir(const std::string& install_dir);
// Removes /etc/.markmid (file or directory) so that the next run makes a
// new id.
void forget_machine_id();
// The id file's content, "" when missing.
std::string stored_machine_id();
// A config.xml for `center` (empty: no cloud_center entry) with the upload
// switch and an optional CA file entry.
std::string config_xml(const std::string& center, const std::string& upload_log = "0",
                       const std::string& ca_file = std::string());

}  // namespace center_test

#define REQUIRE_PRIVATE_MOUNTS()                                                \
  do {                                                                          \
    if (!center_test::g_private_mounts) GTEST_SKIP() << center_test::g_why_not; \
  } while (0)

#endif  // CLOUD_CENTER_TESTS_CENTERTEST_H_
