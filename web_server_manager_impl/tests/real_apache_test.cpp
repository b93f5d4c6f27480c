// The Apache manager against Debian's real server (see real_apache_main.cpp
// for where it runs): discovery from ps and the control program, the
// Include line the server then loads a module through, the restart script,
// and the virtual hosts as the server itself reports them.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/real_apache_world.h"

namespace real_apache {
namespace {

namespace fs = std::filesystem;

const char kMainConf[] = "/etc/apache2/apache2.conf";
const char kModuleName[] = "zelmor_apache_filter";
const int kMapWaitSeconds = 30;

class RealApacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_skip_reason.empty()) GTEST_SKIP() << g_skip_reason;
  }
  CApacheManager& manager() { return CApacheManager::instance(); }
  std::string install_file(const std::string& relative) const {
    return g_world.install_dir + "/" + relative;
  }
};

// "2.4" and "64-bit" from the server's own -V report.
void server_version(std::string& version, std::string& arch) {
  const test_support::CProgram::Outcome report = control({"-V"});
  std::smatch m;
  static const std::regex version_line(R"(Server version: Apache/(\d+\.\d+)\.)");
  static const std::regex arch_line(R"(Architecture:\s+(\S+))");
  if (std::regex_search(report.out, m, version_line)) version = m[1];
  if (std::regex_search(report.out, m, arch_line)) arch = m[1];
}

// Builds the no-op module with the server's own build tool and puts it where
// the agent's LoadModule line says it is. The path, or empty on failure.
std::string build_module(const std::string& plugin_conf) {
  static const std::regex load_line("LoadModule zelmor_apache_filter \"([^\"]+)\"\n");
  std::smatch m;
  const std::string conf = read_file(plugin_conf);
  if (!std::regex_match(conf, m, load_line)) return "";
  const std::string target = m[1];
  const test_support::CProgram::Outcome built =
      test_support::CProgram::run({kApxs, "-c", g_world.module_source}, g_world.scratch_dir);
  EXPECT_EQ(0, built.status) << built.out << built.err;
  std::error_code error;
  fs::create_directories(fs::path(target).parent_path(), error);
  fs::copy_file(g_world.scratch_dir + "/.libs/noop_module.so", target,
                fs::copy_options::overwrite_existing, error);
  return error ? "" : target;
}

// True when the server's main process has `file` mapped, waiting for a
// while after a restart.
bool server_maps(const std::string& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kMapWaitSeconds);
  do {
    const std::string pid = read_file("/run/apache2/apache2.pid");
    if (!pid.empty() && read_file("/proc/" + pid.substr(0, pid.find('\n')) + "/maps")
                                .find(file) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

TEST_F(RealApacheTest, InstallRestartUninstallOnTheRunningServer) {
  std::string version, arch;
  server_version(version, arch);
  ASSERT_FALSE(version.empty());
  ASSERT_FALSE(arch.empty());

  // Discovery: the server's process, its directory, version and build.
  ASSERT_TRUE(manager().add_apache_plugin());
  EXPECT_EQ(kConfDir, manager().get_apache_install_path());
  EXPECT_EQ("v" + version + " " + arch, manager().get_apache_version());
  const std::string settings = read_file(install_file("config/other/zelmor_config_other.xml"));
  for (const std::string& element : {"<apache_path>/etc/apache2</apache_path>",
                                     "<apache_version>" + version + "</apache_version>",
                                     "<apache_arch>" + arch + "</apache_arch>"})
    EXPECT_NE(std::string::npos, settings.find(element)) << element << " in\n" << settings;

  // The module the table picks for this host, built and put in place.
  utsname host;
  ASSERT_EQ(0, ::uname(&host));
  const bool native = std::string(host.machine).find("64") == std::string::npos || arch == "64-bit";
  const std::string module =
      install_file(std::string(native ? "" : "x86/") + kModuleName + "_" + version + ".so");
  const std::string plugin_conf = install_file("config/other/zelmor_apache_plugin.conf");
  ASSERT_EQ(module, build_module(plugin_conf));

  // Install, twice: one Include line, after one blank line.
  const std::string original = read_file(kMainConf);
  ASSERT_FALSE(original.empty());
  const std::string include = "Include \"" + plugin_conf + "\"\n";
  EXPECT_EQ(0, manager().install_apache_plugin());
  EXPECT_EQ(0, manager().install_apache_plugin());
  EXPECT_EQ(original + "\n" + include, read_file(kMainConf));

  // The server accepts what was written, and a restart loads the module.
  test_support::CProgram::Outcome check = control({"configtest"});
  EXPECT_EQ(0, check.status) << check.err;
  check = control({"-M"});
  EXPECT_NE(std::string::npos, check.out.find(kModuleName)) << check.out << check.err;
  EXPECT_EQ(0, manager().restart_apache());
  EXPECT_TRUE(server_maps(module)) << "the restarted server has not loaded " << module;
  EXPECT_EQ("the default site\n", wait_for_page("localhost", 80, "the default site\n"));

  // Uninstall takes exactly the Include line away; the server still runs.
  EXPECT_EQ(0, manager().uninstall_apache_plugin());
  EXPECT_EQ(original + "\n", read_file(kMainConf));
  check = control({"configtest"});
  EXPECT_EQ(0, check.status) << check.err;
  check = control({"-M"});
  EXPECT_EQ(std::string::npos, check.out.find(kModuleName)) << check.out;
  EXPECT_EQ(0, manager().restart_apache());
  EXPECT_EQ("the default site\n", wait_for_page("localhost", 80, "the default site\n"));
  EXPECT_TRUE(fs::exists(plugin_conf));
  EXPECT_TRUE(fs::exists(module));
}

// Three enabled sites, each chosen where our reading and the server's meet
// or differ by design: a name-based site beside Debian's default one, a
// site whose name has no domain marker, and one bound to an address, named
// with a port and rooted relative to the configuration directory.
struct Site {
  const char* file;
  const char* conf;
  const char* ip;
  const char* port;
  const char* server_name;  // as the server reports it
  const char* our_name;     // as the manager reports it
  const char* root;
};
const Site kSites[] = {
    {"alpha.conf",
     "<VirtualHost *:80>\n  ServerName www.alpha.com\n  DocumentRoot /var/www/alpha\n"
     "</VirtualHost>\n",
     "*", "80", "www.alpha.com", "www.alpha.com", "/var/www/alpha"},
    // Names without a domain marker become "*:" + port: a difference by design.
    {"beta.conf",
     "<VirtualHost *:8081>\n  ServerName intranet.beta\n  DocumentRoot \"/var/www/beta/\"\n"
     "</VirtualHost>\n",
     "*", "8081", "intranet.beta", "*:8081", "/var/www/beta"},
    {"gamma.conf",
     "<virtualhost 127.0.0.1:8083>\n  servername shop.gamma.net:80\n"
     "  documentroot ../../var/www/gamma\n</virtualhost>\n",
     "127.0.0.1", "8083", "shop.gamma.net", "shop.gamma.net", "/var/www/gamma"},
};

bool enable_sites() {
  std::string listen = read_file("/etc/apache2/ports.conf");
  for (const Site& site : kSites) {
    const std::string available = std::string("/etc/apache2/sites-available/") + site.file;
    std::error_code error;
    if (!write_file(available, site.conf) ||
        !fs::create_directories(std::string(kWebRoot) + "/" + fs::path(site.root).filename().string(),
                                error) ||
        !write_file(std::string(site.root) + "/index.html", std::string(site.file) + "\n"))
      return false;
    fs::create_symlink(std::string("../sites-available/") + site.file,
                       std::string("/etc/apache2/sites-enabled/") + site.file, error);
    if (error) return false;
    if (std::string(site.port) != "80") listen += std::string("Listen ") + site.port + "\n";
  }
  return write_file("/etc/apache2/ports.conf", listen);
}

const ServerVhost* find_server_vhost(const std::vector<ServerVhost>& hosts,
                                     const std::string& file) {
  for (const ServerVhost& host : hosts)
    if (!host.is_default && host.file == file) return &host;
  return nullptr;
}

const ApacheVirtualHost* find_ours(const std::vector<ApacheVirtualHost>& hosts,
                                   const std::string& port) {
  for (const ApacheVirtualHost& host : hosts)
    if (host.port == port) return &host;
  return nullptr;
}

TEST_F(RealApacheTest, VirtualHostsAgreeWithTheServer) {
  ASSERT_TRUE(enable_sites());
  test_support::CProgram::Outcome check = control({"configtest"});
  ASSERT_EQ(0, check.status) << check.err;
  EXPECT_EQ(0, manager().restart_apache());

  std::vector<ApacheVirtualHost> ours;
  EXPECT_EQ(0, manager().enum_apache_vhost_infos(ours));
  const std::vector<ServerVhost> server = parse_vhost_dump(control({"-S"}).out);
  ASSERT_FALSE(server.empty());

  for (const Site& site : kSites) {
    SCOPED_TRACE(site.file);
    const ServerVhost* theirs =
        find_server_vhost(server, std::string("/etc/apache2/sites-enabled/") + site.file);
    ASSERT_NE(nullptr, theirs);
    EXPECT_EQ(site.ip, theirs->ip);
    EXPECT_EQ(site.port, theirs->port);
    EXPECT_EQ(site.server_name, theirs->name);
    const ApacheVirtualHost* mine = find_ours(ours, site.port);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(site.ip, mine->ip);
    EXPECT_EQ(site.our_name, mine->server_name);
    EXPECT_EQ(site.root, mine->document_root);
    // The server serves that site from the root we report.
    EXPECT_EQ(read_file(mine->document_root + "/index.html"),
              wait_for_page(theirs->name, std::stoi(theirs->port), std::string(site.file) + "\n"));
  }
  // Debian's default site has no ServerName: the server answers for it
  // under the host's name, we do not list it.
  EXPECT_EQ(sizeof kSites / sizeof kSites[0], ours.size());
  bool default_site = false;
  for (const ServerVhost& host : server)
    default_site |= host.is_default && host.port == "80" &&
                    host.file == "/etc/apache2/sites-enabled/000-default.conf";
  EXPECT_TRUE(default_site);

  // Every file the server names is among the files we read.
  std::vector<std::string> files, visited;
  EXPECT_EQ(0, manager().get_include_file_path(kMainConf, files, visited));
  for (std::string& file : files)
    if (file[0] != '/') file = std::string(kConfDir) + "/" + file;
  for (const ServerVhost& host : server)
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), host.file)) << host.file;
}

}  // namespace
}  // namespace real_apache
