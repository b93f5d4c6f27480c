// agentctl web driving agent_host with every installed plug-in loaded,
// against Debian's real Nginx and Apache. Each server runs in a world of its
// own (real_nginx_world.h, real_apache_world.h): private PID, mount,
// network, IPC and UTS namespaces with the server's configuration copy, its
// own /run, /var/log and /var/www, loopback only, and /var/log/version_control
// naming the world's install directory. The two cannot share one: both serve
// on port 80 and each names its own install directory. agent_host runs in
// the world beside the server (it sees the server's processes and their
// executables) from that install directory, with a private /etc so that
// what the plug-ins write there stays in the test. Where a world cannot be
// built, its tests are skipped with the reason.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/CHostProcess.h"
#include "test_support/CPrivateNamespaces.h"
#include "test_support/CProgram.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/ParsedJson.h"
#include "web_server_manager_impl/tests/real_apache_world.h"
#include "web_server_manager_impl/tests/real_nginx_world.h"

namespace {

namespace fs = std::filesystem;
using test_support::CProgram;

const char kSuccess[] = ": 0x98200000 (success)\n";

// The suite of the world this process runs in; empty outside the worlds.
std::string g_world_suite;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string first_line(const std::string& path) {
  const std::string text = test_support::read_file(path);
  return text.substr(0, text.find('\n'));
}

// The shipped install tree below what the world laid out there: the world's
// own files (settings, tools, the test updater) are kept.
std::string add_dist_tree(const std::string& install_dir) {
  std::error_code error;
  fs::copy(AGENT_DIST_DIR, install_dir,
           fs::copy_options::recursive | fs::copy_options::skip_existing, error);
  return error ? "copying the install tree: " + error.message() : "";
}

// agent_host with every installed plug-in, in the calling test's world, and
// agentctl to talk to it. The host's working directory is the install
// directory the world entered.
class WorldHost {
 public:
  explicit WorldHost(const std::string& install_dir)
      : install_dir_(install_dir), host_(install_dir + "/runlog/host.log") {}

  // Started with each plug-in of AGENT_PLUGINS loaded, in the install
  // directory.
  ::testing::AssertionResult start() {
    if (!host_.start(std::string(AGENT_BIN_DIR) + "/agent_host", install_dir_, AGENT_LIB_DIR,
                     AGENT_PLUGINS))
      return ::testing::AssertionFailure() << host_.error() << "\n" << host_.log_text();
    const std::string plugins = AGENT_PLUGINS;
    const std::string loaded = " with " +
                               std::to_string(std::count(plugins.begin(), plugins.end(), ',') + 1) +
                               " plug-in(s)";
    if (host_.serving_line().find(loaded) == std::string::npos)
      return ::testing::AssertionFailure()
             << "not all of " << plugins << " loaded: " << host_.serving_line() << "\n"
             << host_.log_text();
    std::error_code error;
    const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(host_.pid()) + "/cwd", error);
    if (cwd != install_dir_)
      return ::testing::AssertionFailure()
             << "agent_host works in " << cwd << ", not in " << install_dir_;
    return ::testing::AssertionSuccess();
  }
  void stop() {
    if (host_.pid() > 0) {
      EXPECT_EQ(0, host_.stop()) << host_.log_text();
    }
  }

  CProgram::Outcome web(const std::vector<std::string>& words) {
    std::vector<std::string> args = {std::string(AGENT_BIN_DIR) + "/agentctl",
                                     "--install-dir",
                                     install_dir_,
                                     "--socket",
                                     host_.socket_path(),
                                     "web"};
    args.insert(args.end(), words.begin(), words.end());
    return CProgram::run(args, install_dir_ + "/tmp");
  }
  // `web WORDS`, which must succeed; what it printed.
  std::string web_ok(const std::vector<std::string>& words) {
    const CProgram::Outcome run = web(words);
    EXPECT_EQ(0, run.status) << words[0] << ": " << run.out << run.err << "\n" << host_.log_text();
    EXPECT_EQ("", run.err);
    return run.out;
  }

  // `web status --json`, one object per server by name.
  std::map<std::string, Json::Value> status() {
    std::map<std::string, Json::Value> servers;
    for (const std::string& line : lines_of(web_ok({"status", "--json"}))) {
      const Json::Value server = parsed(line);
      servers[server["server"].asString()] = server;
    }
    return servers;
  }

  const test_support::CHostProcess& host() const { return host_; }

 private:
  std::string install_dir_;
  test_support::CHostProcess host_;
};

// The rows of `web status`, each split into its cells.
std::vector<std::vector<std::string>> status_rows(WorldHost& host) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : lines_of(host.web_ok({"status"}))) {
    std::istringstream cells(line);
    rows.emplace_back(std::istream_iterator<std::string>(cells),
                      std::istream_iterator<std::string>());
  }
  return rows;
}

// What `web status` shows of the server running in the world: found, with
// the version the server itself reports ("v2.4 64-bit"), protection off.
void expect_found(WorldHost& host, const std::string& server, const std::string& version) {
  std::map<std::string, Json::Value> servers = host.status();
  ASSERT_EQ(1u, servers.count(server));
  EXPECT_TRUE(servers[server]["found"].asBool()) << servers[server];
  EXPECT_EQ(version, servers[server]["version"].asString());
  EXPECT_FALSE(servers[server]["protection"].asBool());
  const std::vector<std::string> row = {server,
                                        "yes",
                                        "-",
                                        version.substr(0, version.find(' ')),
                                        version.substr(version.find(' ') + 1),
                                        "not",
                                        "installed"};
  const std::vector<std::vector<std::string>> rows = status_rows(host);
  EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), row)) << ::testing::PrintToString(rows);
}

// What it shows of a server that does not run in the world.
void expect_not_found(WorldHost& host, const std::string& server) {
  std::map<std::string, Json::Value> servers = host.status();
  ASSERT_EQ(1u, servers.count(server));
  EXPECT_FALSE(servers[server]["found"].asBool()) << servers[server];
  EXPECT_TRUE(servers[server]["version"].isNull()) << servers[server];
}

// One virtual host as `web vhosts --json` prints it.
struct Vhost {
  std::string ip, port, server_name, document_root;
};

// Both outputs of `web vhosts SERVER`: the JSON lines are exactly `expected`
// in order, and the table has a row with each site's cells.
void expect_vhosts(WorldHost& host, const std::string& server, const std::vector<Vhost>& expected) {
  const std::vector<std::string> lines = lines_of(host.web_ok({"vhosts", server, "--json"}));
  ASSERT_EQ(expected.size(), lines.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Json::Value got = parsed(lines[i]);
    EXPECT_EQ(expected[i].ip, got["ip"].asString()) << lines[i];
    EXPECT_EQ(expected[i].port, got["port"].asString()) << lines[i];
    EXPECT_EQ(expected[i].server_name, got["server_name"].asString()) << lines[i];
    EXPECT_EQ(expected[i].document_root, got["document_root"].asString()) << lines[i];
  }
  const std::string table = host.web_ok({"vhosts", server});
  for (const Vhost& site : expected) {
    bool row = false;
    for (const std::string& line : lines_of(table)) {
      std::istringstream cells(line);
      std::vector<std::string> words{std::istream_iterator<std::string>(cells), {}};
      row |= words ==
             std::vector<std::string>{site.ip, site.port, site.server_name, site.document_root};
    }
    EXPECT_TRUE(row) << site.server_name << " in\n" << table;
  }
}

// ---------------------------------------------------------------- Nginx

class NginxConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!real_nginx::g_skip_reason.empty()) GTEST_SKIP() << real_nginx::g_skip_reason;
    if (g_world_suite != "NginxConsoleTest") GTEST_SKIP() << "runs in the Nginx world only";
    if (!real_nginx::g_world_failure.empty()) GTEST_FAIL() << real_nginx::g_world_failure;
    host_.reset(new WorldHost(real_nginx::g_world.install_dir));
    ASSERT_TRUE(host_->start());
  }
  void TearDown() override {
    if (host_) host_->stop();
  }
  std::unique_ptr<WorldHost> host_;
};

// Nginx is known once the host has looked for it. No Apache runs in this
// world: its manager answers "v " alone (nothing stored), which the console
// shows as not found.
TEST_F(NginxConsoleTest, StatusShowsNginxFoundWithItsVersionOnceLookedFor) {
  std::string version, arch;
  real_nginx::executable_version(version, arch);
  ASSERT_NE("", version);
  expect_not_found(*host_, "nginx");
  expect_not_found(*host_, "apache");
  EXPECT_EQ("looked for the running nginx again and stored what was found" + std::string(kSuccess),
            host_->web_ok({"reload", "nginx"}));
  expect_found(*host_, "nginx", "v" + version + " " + arch);
}

TEST_F(NginxConsoleTest, VhostsListTheServersSites) {
  host_->web_ok({"reload", "nginx"});
  // Debian's default site: its block's last listen line ("[::]:80", made
  // "[::1]:80", unless the namespace has no IPv6 and only "80", made
  // "127.0.0.1:80", is left), and "_" has no domain marker.
  expect_vhosts(
      *host_, "nginx",
      {{real_nginx::g_world.ipv6 ? "[::1]" : "127.0.0.1", "80", "*:80", "/var/www/html"}});
}

TEST_F(NginxConsoleTest, InstallRestartUninstallKeepTheServerServing) {
  const std::string original_md5 = real_nginx::md5_of(real_nginx::g_world.original);
  ASSERT_NE("", real_nginx::wait_for_master_running(original_md5));
  host_->web_ok({"reload", "nginx"});

  // The build the test updater provided when the plug-in looked for Nginx.
  EXPECT_EQ("installed the protection module in nginx" + std::string(kSuccess),
            host_->web_ok({"install", "nginx"}));
  const std::string build_md5 = first_line(real_nginx::g_world.install_dir + "/nginx/md5");
  ASSERT_NE("", build_md5);
  ASSERT_NE(original_md5, build_md5);
  EXPECT_EQ(build_md5, real_nginx::md5_of(real_nginx::g_world.executable()));
  EXPECT_TRUE(real_nginx::wait_until_silent()) << "the server still serves after the install";
  EXPECT_TRUE(host_->status()["nginx"]["protection"].asBool());

  EXPECT_EQ("restarted nginx" + std::string(kSuccess), host_->web_ok({"restart", "nginx"}));
  EXPECT_EQ(real_nginx::kPage, real_nginx::wait_for_page());
  EXPECT_NE("", real_nginx::wait_for_master_running(build_md5)) << "the build is not what runs";

  EXPECT_EQ("removed the protection module from nginx" + std::string(kSuccess),
            host_->web_ok({"uninstall", "nginx"}));
  EXPECT_EQ(original_md5, real_nginx::md5_of(real_nginx::g_world.executable()));
  EXPECT_EQ(real_nginx::kPage, real_nginx::wait_for_page());
  EXPECT_NE("", real_nginx::wait_for_master_running(original_md5))
      << "the original is not what runs";
  EXPECT_FALSE(host_->status()["nginx"]["protection"].asBool());
}

// ---------------------------------------------------------------- Apache

class ApacheConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!real_apache::g_skip_reason.empty()) GTEST_SKIP() << real_apache::g_skip_reason;
    if (g_world_suite != "ApacheConsoleTest") GTEST_SKIP() << "runs in the Apache world only";
    if (!real_apache::g_world_failure.empty()) GTEST_FAIL() << real_apache::g_world_failure;
    host_.reset(new WorldHost(real_apache::g_world.install_dir));
    ASSERT_TRUE(host_->start());
  }
  void TearDown() override {
    if (host_) host_->stop();
  }
  std::unique_ptr<WorldHost> host_;
};

TEST_F(ApacheConsoleTest, StatusShowsApacheFoundWithItsVersion) {
  std::string version, arch;
  real_apache::server_version(version, arch);
  ASSERT_NE("", version);
  expect_found(*host_, "apache", "v" + version + " " + arch);
  expect_not_found(*host_, "nginx");
}

TEST_F(ApacheConsoleTest, VhostsListTheEnabledSites) {
  // Debian's default site has no ServerName and is not listed.
  std::vector<Vhost> expected;
  for (const real_apache::Site& site : real_apache::kSites)
    expected.push_back({site.ip, site.port, site.our_name, site.root});
  expect_vhosts(*host_, "apache", expected);
}

TEST_F(ApacheConsoleTest, InstallRestartUninstallKeepTheServerServing) {
  std::string version, arch;
  real_apache::server_version(version, arch);
  const std::string module = real_apache::module_path(version, arch);
  ASSERT_TRUE(fs::exists(module)) << module;
  const std::string original = real_apache::read_file(real_apache::kMainConf);
  ASSERT_NE("", original);

  EXPECT_EQ("installed the protection module in apache" + std::string(kSuccess),
            host_->web_ok({"install", "apache"}));
  const std::string conf = real_apache::read_file(real_apache::kMainConf);
  EXPECT_EQ(original + "\nInclude \"" + real_apache::g_world.install_dir +
                "/config/other/zelmor_apache_plugin.conf\"\n",
            conf);
  EXPECT_TRUE(host_->status()["apache"]["protection"].asBool());

  EXPECT_EQ("restarted apache" + std::string(kSuccess), host_->web_ok({"restart", "apache"}));
  EXPECT_TRUE(real_apache::server_maps(module)) << "the restarted server has not loaded " << module;
  EXPECT_EQ(real_apache::kPage, real_apache::wait_for_page("localhost", 80, real_apache::kPage));

  EXPECT_EQ("removed the protection module from apache" + std::string(kSuccess),
            host_->web_ok({"uninstall", "apache"}));
  EXPECT_EQ(original + "\n", real_apache::read_file(real_apache::kMainConf));
  EXPECT_FALSE(host_->status()["apache"]["protection"].asBool());
  EXPECT_EQ("restarted apache" + std::string(kSuccess), host_->web_ok({"restart", "apache"}));
  EXPECT_EQ(real_apache::kPage, real_apache::wait_for_page("localhost", 80, real_apache::kPage));
  const CProgram::Outcome modules = real_apache::control({"-M"});
  EXPECT_EQ(std::string::npos, modules.out.find(real_apache::kModuleName)) << modules.out;
}

// ---------------------------------------------------------------- the worlds

// What each world adds to the one the real-server tests use.
std::string finish_nginx_world() { return add_dist_tree(real_nginx::g_world.install_dir); }

// The sites to list, and the filter module stand-in where the manager looks
// for it, before the host's plug-in first looks at the server.
std::string finish_apache_world() {
  std::string why = add_dist_tree(real_apache::g_world.install_dir);
  if (!why.empty()) return why;
  if (!real_apache::enable_sites()) return "enabling the test sites failed";
  std::string version, arch;
  real_apache::server_version(version, arch);
  if (version.empty() || arch.empty()) return "the server reports no version";
  return real_apache::build_module(real_apache::module_path(version, arch));
}

struct World {
  const char* suite;
  const char* host_name;
  std::string (*missing)();
  std::string (*prepare)(const std::string& temp_dir);
  std::string (*finish)();
  std::string* skip_reason;
  std::string* failure;
};
const World kWorlds[] = {
    {"NginxConsoleTest", "realnginx", real_nginx::missing_prerequisites, real_nginx::prepare_world,
     finish_nginx_world, &real_nginx::g_skip_reason, &real_nginx::g_world_failure},
    {"ApacheConsoleTest", "realapache", real_apache::missing_prerequisites,
     real_apache::prepare_world, finish_apache_world, &real_apache::g_skip_reason,
     &real_apache::g_world_failure},
};

// Only the world's own suite runs in it, within what the command line chose.
void select_suite(const World& world, const std::string& requested) {
  std::string filter = requested;
  const std::string::size_type minus = filter.find('-');
  const std::string positive = filter.substr(0, minus);
  const std::string negative = minus == std::string::npos ? "" : filter.substr(minus);
  if (positive.empty() || positive == "*") filter = std::string(world.suite) + ".*" + negative;
  ::testing::GTEST_FLAG(filter) = filter;
}

// PID 2 of the world's namespaces: a private /etc, the world, the tests.
int run_world(const World& world, const std::string& requested) {
  test_support::TempDir temp;
  ::sethostname(world.host_name, std::strlen(world.host_name));
  std::string why;
  const std::string etc = temp.file("etc");
  if (::mkdir(etc.c_str(), 0700) != 0 || !test_support::enter_private_etc(etc, why))
    *world.failure = "a private /etc: " + why;
  if (world.failure->empty()) *world.failure = world.prepare(temp.path());
  if (world.failure->empty()) *world.failure = world.finish();
  if (!world.failure->empty())
    std::fprintf(stderr, "the %s world could not be set up: %s\n", world.suite,
                 world.failure->c_str());
  g_world_suite = world.suite;
  select_suite(world, requested);
  const int result = RUN_ALL_TESTS();
  // Out of the temporary tree before it goes; leaving the namespaces ends
  // the servers and the host.
  if (::chdir("/") != 0) std::perror("chdir /");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string requested = ::testing::GTEST_FLAG(filter);
  int result = 0;
  std::vector<const World*> skipped;
  for (const World& world : kWorlds) {
    std::string why = world.missing();
    if (why.empty()) {
      const int status =
          test_support::CPrivateNamespaces::run([&] { return run_world(world, requested); }, why);
      if (status >= 0) {
        if (status != 0) result = 1;
        continue;
      }
    }
    *world.skip_reason = why;
    std::fprintf(stderr, "%s skipped: %s\n", world.suite, why.c_str());
    skipped.push_back(&world);
  }
  // The skipped worlds report their tests as skipped, with the reason.
  if (!skipped.empty()) {
    std::string filter;
    for (const World* world : skipped)
      filter += std::string(filter.empty() ? "" : ":") + world->suite + ".*";
    ::testing::GTEST_FLAG(filter) = filter;
    if (RUN_ALL_TESTS() != 0) result = 1;
  }
  return result;
}
