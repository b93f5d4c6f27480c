// What the interface tests share: the process runs in a private /etc and
// /var/log (entered by the test main, before any thread), the install
// directory named by /var/log/version_control is a temporary directory
// that is also the working directory, the host's global configuration
// object is registered over its settings file, and "ps" is a script first
// on PATH that prints bin/ps.out of that directory (empty: no server runs),
// so no test ever finds the machine's own servers.
#ifndef WEB_SERVER_MANAGER_RPC_TESTS_WEB_RPC_TEST_ENV_H_
#define WEB_SERVER_MANAGER_RPC_TESTS_WEB_RPC_TEST_ENV_H_

#include <string>

namespace web_rpc_test {

// False (with the reason) when the private mounts were refused; the tests
// are then skipped, since discovery could otherwise reach the machine.
bool environment_ready(std::string& why);

// The install directory (absolute), and a path below it.
const std::string& install_dir();
std::string install_file(const std::string& relative);

// Writes `content` to `relative` below the install directory, making its
// directories.
void write_install_file(const std::string& relative, const std::string& content);

// Stores the Apache configuration directory, or the Nginx prefix, in the
// settings file of the install directory.
void store_apache_path(const std::string& dir);
void store_nginx_path(const std::string& prefix);

}  // namespace web_rpc_test

#endif  // WEB_SERVER_MANAGER_RPC_TESTS_WEB_RPC_TEST_ENV_H_
