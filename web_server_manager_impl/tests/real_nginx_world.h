// The world of the real-Nginx tests: Debian's Nginx executable copied into a
// temporary prefix and run from a copy of Debian's configuration inside
// private namespaces (see real_nginx_main.cpp), the agent's install
// directory in a temporary directory with an updater that provides a
// protected build, and the helpers the tests use to watch the server.
#ifndef WEB_SERVER_MANAGER_IMPL_TESTS_REAL_NGINX_WORLD_H_
#define WEB_SERVER_MANAGER_IMPL_TESTS_REAL_NGINX_WORLD_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CNginxManager.h"

namespace real_nginx {

const char kSystemExecutable[] = "/usr/sbin/nginx";
// Debian's build reads its configuration from here (its --conf-path).
const char kConfDir[] = "/etc/nginx";
// The page the default site serves.
const char kPage[] = "the default site\n";

// Set before the tests run. Every test skips with the first when the machine
// lacks what they need (root, namespaces, the server's package), and fails
// with the second when the server is there but could not be brought up.
extern std::string g_skip_reason;
extern std::string g_world_failure;

struct World {
  std::string prefix;       // T: T/sbin/nginx, T/logs, T/conf
  std::string install_dir;  // I: the working directory of the tests
  std::string scratch_dir;  // command output, the pristine executable
  std::string original;     // a copy of the executable as the package ships it
  bool ipv6 = false;        // whether "[::]:" listens became "[::1]:" (else commented out)
  std::string executable() const { return prefix + "/sbin/nginx"; }
  std::string pid_file() const { return prefix + "/logs/nginx.pid"; }
  // The log of the test updater: one line of arguments per run.
  std::string updater_log() const { return install_dir + "/runlog/test_zmupdate.log"; }
};
extern World g_world;

// The tests share one server and one manager.
class RealNginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_skip_reason.empty()) GTEST_SKIP() << g_skip_reason;
    if (!g_world_failure.empty()) GTEST_FAIL() << g_world_failure;
  }
  CNginxManager& manager() { return CNginxManager::instance(); }
  std::string install_file(const std::string& relative) const {
    return g_world.install_dir + "/" + relative;
  }
};

// Checks what the tests need on the machine; empty when all is there.
std::string missing_prerequisites();
// Inside the namespaces: lays out the prefix, the configuration copy over
// /etc/nginx, the server's temp, log and web directories and the install
// directory below `temp_dir`, enters the install directory and starts the
// server. Empty on success, else the reason.
std::string prepare_world(const std::string& temp_dir);

// Runs `argv` with its output kept in the scratch directory.
test_support::CProgram::Outcome run(const std::vector<std::string>& argv);
// "1.22" and "64-bit": the version the executable reports and the word size
// the file-type utility reports for it; left empty when unreported.
void executable_version(std::string& version, std::string& arch);
// The MD5 of a file as md5sum reports it (32 hex digits), "" on failure.
std::string md5_of(const std::string& path);

// The body of an HTTP/1.0 GET of "/" on 127.0.0.1:80; empty when nothing
// answered with status 200.
std::string http_get();
// Polls http_get until it returns kPage, for a generous while. The last body.
std::string wait_for_page();
// Polls until nothing serves on 127.0.0.1:80 any more, for a generous
// while. True when the port went quiet.
bool wait_until_silent();

// The process ids of the running Nginx master processes, from /proc.
std::vector<std::string> master_pids();
// Waits for a generous while until exactly one master runs whose executable
// (as the kernel maps it, read through /proc/PID/exe) has MD5 `md5`. Its pid,
// or "" when that did not happen.
std::string wait_for_master_running(const std::string& md5);

// The server's error log (notices included).
std::string error_log();
// Whether master `master` was told to stop (quit, terminate, interrupt)
// after the error log had `log_mark` bytes, or is gone. No guessed delay:
// it sends the master log-reopen signals and waits until the master reports
// them; a stop signal sent before is reported by then.
bool asked_to_stop_since(const std::string& master, size_t log_mark);

using test_support::read_file;
using test_support::write_file;

}  // namespace real_nginx

#endif  // WEB_SERVER_MANAGER_IMPL_TESTS_REAL_NGINX_WORLD_H_
