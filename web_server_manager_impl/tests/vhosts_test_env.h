// What the virtual host enumeration tests share: the process runs in a
// private /etc and /var/log (entered by the test main), the install
// directory named by /var/log/version_control is a temporary directory,
// and the host's real global configuration object is registered over a
// settings file in it. Each test stores the configuration directory it
// wants in the settings, so no discovery runs.
#ifndef WEB_SERVER_MANAGER_IMPL_TESTS_VHOSTS_TEST_ENV_H_
#define WEB_SERVER_MANAGER_IMPL_TESTS_VHOSTS_TEST_ENV_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"

namespace vhosts_test {

// False (with the reason) when the private mounts were refused; the tests
// are then skipped, since discovery could otherwise reach the machine.
bool environment_ready(std::string& why);

// Stores `conf_dir` as the Apache configuration directory.
void store_apache_path(const std::string& conf_dir);

// One record as "ip|port|server_name|document_root", for readable failures.
std::string show(const ApacheVirtualHost& host);
std::vector<std::string> show(const std::vector<ApacheVirtualHost>& hosts);

// Enumerates the tree at `conf_dir` into `out` (appending); the result.
int enumerate(const std::string& conf_dir, std::vector<ApacheVirtualHost>& out);

// The fixture directory tests/data/<scenario> of this folder.
std::string data_dir(const std::string& scenario);

class VhostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!environment_ready(why)) GTEST_SKIP() << "private mounts refused: " << why;
  }
};

}  // namespace vhosts_test

#endif  // WEB_SERVER_MANAGER_IMPL_TESTS_VHOSTS_TEST_ENV_H_
