// One agent_host for all the tests of a suite: started in a temporary
// install directory with the plug-ins named, stopped when the suite ends.
// A suite keeps one in a static pointer made in SetUpTestSuite.
#ifndef TESTS_E2E_SHAREDHOST_H_
#define TESTS_E2E_SHAREDHOST_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support/CHostProcess.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

class SharedHost {
 public:
  // `plugins` as --plugins takes them ("a,b"); `prepare` lays out the
  // install directory before the host starts.
  explicit SharedHost(const std::string& plugins,
                      const std::function<void(const test_support::TempDir&)>& prepare = nullptr)
      : host_(dir_.file("host.log")) {
    if (prepare) prepare(dir_);
    if (!host_.start(std::string(AGENT_BIN_DIR) + "/agent_host", dir_.path(), AGENT_LIB_DIR,
                     plugins))
      start_error_ = host_.error() + "\n" + host_.log_text();
  }
  ~SharedHost() { EXPECT_EQ(0, host_.stop()); }
  SharedHost(const SharedHost&) = delete;
  SharedHost& operator=(const SharedHost&) = delete;

  // Why the host did not start; "" while it runs.
  const std::string& start_error() const { return start_error_; }
  const test_support::TempDir& dir() const { return dir_; }
  test_support::CHostProcess& host() { return host_; }

 private:
  test_support::TempDir dir_;
  test_support::CHostProcess host_;
  std::string start_error_;
};

// The lines of a command's output, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

#endif  // TESTS_E2E_SHAREDHOST_H_
