// The ip tool for tests that set up network namespaces: run with fixed
// arguments, never through a shell.
#ifndef TEST_SUPPORT_IPTOOL_H_
#define TEST_SUPPORT_IPTOOL_H_

#include <string>
#include <vector>

namespace test_support {

// The path of the ip program, or "" when it is not installed.
std::string ip_tool_path();

// Runs `ip` with `args`, output discarded; true on exit status 0. Uses only
// fork and exec once the path is known, so it may run in a forked child.
bool run_ip(std::vector<std::string> args);

}  // namespace test_support

#endif  // TEST_SUPPORT_IPTOOL_H_
