// The world of the real-server tests: Debian's Apache running from a copy of
// its configuration inside private namespaces (see real_apache_main.cpp),
// the agent's install directory in a temporary directory, and the helpers
// the tests use to talk to that server.
#ifndef WEB_SERVER_MANAGER_IMPL_TESTS_REAL_APACHE_WORLD_H_
#define WEB_SERVER_MANAGER_IMPL_TESTS_REAL_APACHE_WORLD_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CApacheManager.h"

namespace real_apache {

const char kConfDir[] = "/etc/apache2";
const char kControl[] = "/usr/sbin/apache2ctl";
const char kApxs[] = "/usr/bin/apxs";
const char kWebRoot[] = "/var/www";
const char kMainConf[] = "/etc/apache2/apache2.conf";
// The filter module's name; its file is <install dir>/[x86/]<name>_<version>.so.
const char kModuleName[] = "zelmor_apache_filter";
// The page Debian's default site serves.
const char kPage[] = "the default site\n";

// Set before the tests run. Every test skips with the first when the machine
// lacks what they need (root, namespaces, the server's packages), and fails
// with the second when the server is there but could not be brought up.
extern std::string g_skip_reason;
extern std::string g_world_failure;

// The agent's install directory (the working directory of the tests) and a
// scratch directory for command output and the module build.
struct World {
  std::string install_dir;
  std::string scratch_dir;
  std::string module_source;  // the no-op module's C source
};
extern World g_world;

// The tests share one server and one manager.
class RealApacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_skip_reason.empty()) GTEST_SKIP() << g_skip_reason;
    if (!g_world_failure.empty()) GTEST_FAIL() << g_world_failure;
  }
  CApacheManager& manager() { return CApacheManager::instance(); }
  std::string install_file(const std::string& relative) const {
    return g_world.install_dir + "/" + relative;
  }
};

// Checks what the tests need on the machine; empty when all is there.
std::string missing_prerequisites();
// Inside the namespaces: lays out the configuration copy, the server's
// run, lock, log and web directories and the install directory below
// `temp_dir`, then starts the server. Empty on success, else the reason.
std::string prepare_world(const std::string& temp_dir);

// Runs the server's control program with `args`.
test_support::CProgram::Outcome control(const std::vector<std::string>& args);

// "2.4" and "64-bit" from the server's own -V report; empty when unreported.
void server_version(std::string& version, std::string& arch);
// Where the manager looks for the filter module for this host and server:
// the x86/ directory for a 32-bit server on a 64-bit machine.
std::string module_path(const std::string& version, const std::string& arch);
// Builds the no-op module with the server's own build tool and puts it at
// `target`. Empty on success, else the reason.
std::string build_module(const std::string& target);
// True when the server's main process has `file` mapped, waiting for a
// while after a restart.
bool server_maps(const std::string& file);

// Sites the tests enable beside Debian's default one, each chosen where the
// manager's reading and the server's meet or differ by design.
struct Site {
  const char* file;
  const char* conf;
  const char* ip;
  const char* port;
  const char* server_name;  // as the server reports it
  const char* our_name;     // as the manager reports it
  const char* root;
};
extern const std::vector<Site> kSites;
// Writes kSites into sites-available/, links them from sites-enabled/, gives
// each a page naming its file and adds their ports to ports.conf. The
// server is not restarted. False on failure.
bool enable_sites();

// Polls test_support::http_get_page until it returns `expected`, for a generous while (a
// graceful restart replaces the workers in the background). The last body.
std::string wait_for_page(const std::string& host, int port, const std::string& expected);

// One virtual host of the server's own dump of its settings ("-S").
struct ServerVhost {
  std::string ip;
  std::string port;
  std::string name;
  std::string file;
  bool is_default = false;  // the "default server" line of a name-based address
};
// Parses the "VirtualHost configuration:" section of the dump.
std::vector<ServerVhost> parse_vhost_dump(const std::string& dump);

using test_support::read_file;
using test_support::write_file;

}  // namespace real_apache

#endif  // WEB_SERVER_MANAGER_IMPL_TESTS_REAL_APACHE_WORLD_H_
