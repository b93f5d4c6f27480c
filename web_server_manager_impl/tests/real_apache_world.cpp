/*
 * Builds the private world the real-server tests run in and gives them helpers to talk to the
 * server. prepare_world copies the configuration tree, bind-mounts the copy over /etc/apache2,
 * puts tmpfs over /run, /var/log and /var/www, lays out the install directory and starts the
 * server, failing unless the default page is served. It fills g_world, whose scratch directory
 * control and build_module run in, and whose install directory module_path builds on, so
 * prepare_world must succeed before those helpers are used. The remaining helpers poll the server
 * (its HTTP page, its process's memory maps), write the test sites and parse the server's -V and
 * -S reports.
 */
#include "web_server_manager_impl/tests/real_apache_world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "test_support/ServerTree.h"
#include "test_support/TempDir.h"

namespace real_apache {

std::string g_skip_reason;
std::string g_world_failure;
World g_world;

namespace {

namespace fs = std::filesystem;

// Both waits poll every 100 ms, so 30 seconds is about 300 tries before giving up.
const int kPageWaitSeconds = 30;
const int kMapWaitSeconds = 30;
// The server's run, lock and log directories of its envvars file, on tmpfs.
const char* const kServerDirs[] = {"/run/apache2", "/run/lock", "/run/lock/apache2",
                                   "/var/log/apache2"};

// Reads errno, so it must be called right after the failing system call, before anything else can
// overwrite it.
std::string failed(const std::string& step) { return step + ": " + std::strerror(errno); }

// The configuration tree the server runs from: Debian's as shipped, or the
// machine's when the fixture is not beside the sources.
std::string configuration_source() {
  return fs::is_directory(REAL_APACHE_FIXTURE) ? REAL_APACHE_FIXTURE : kConfDir;
}

std::string copy_tree(const std::string& from, const std::string& to) {
  std::error_code error;
  // copy_symlinks copies links as links, so relative links such as ../sites-available/x still
  // resolve inside the copy.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return "copying " + from + " to " + to + ": " + error.message();
  test_support::restore_enabled_links(to);
  return "";
}

std::string mount_tmpfs(const char* path) {
  // The size option caps each tmpfs at 16 MB, and mode 0755 sets its root directory's permissions.
  if (::mount("tmpfs", path, "tmpfs", 0, "mode=0755,size=16m") != 0)
    return failed(std::string("mounting a tmpfs over ") + path);
  return "";
}

std::string lay_out_install_dir(const std::string& dir) {
  std::error_code error;
  fs::create_directories(dir + "/config/other", error);
  if (error) return "making " + dir + ": " + error.message();
  // Without an overwrite option, copy_file fails if the file already exists; its error then skips
  // the tools copy and is reported by the check below.
  fs::copy_file(REAL_APACHE_SETTINGS, dir + "/config/other/zelmor_config_other.xml", error);
  // The restart script and the PHP hook, as an install puts them.
  if (!error) fs::copy(REAL_APACHE_TOOLS, dir, error);
  if (error) return "laying out the install directory: " + error.message();
  // /var/log is already a tmpfs when prepare_world calls this, so the machine's own file of that
  // name is never touched.
  if (!write_file("/var/log/version_control", dir + "\n"))
    return failed("/var/log/version_control");
  return "";
}

}  // namespace

std::string missing_prerequisites() {
  if (::geteuid() != 0) return "needs root (namespaces and mounts)";
  for (const char* program : {kControl, kApxs, "/usr/sbin/apache2", "/usr/bin/ps"})
    if (::access(program, X_OK) != 0) return std::string(program) + " is not installed";
  if (!fs::is_directory(kConfDir))
    return std::string(kConfDir) + " is missing (nothing to mount over)";
  if (!fs::is_regular_file(std::string(REAL_APACHE_TOOLS) + "/apache_restart.sh"))
    return std::string("no restart script in ") + REAL_APACHE_TOOLS;
  return "";
}

std::string prepare_world(const std::string& temp_dir) {
  const std::string conf_copy = temp_dir + "/apache2";
  std::string why = copy_tree(configuration_source(), conf_copy);
  if (!why.empty()) return why;
  // The copy must come first: the source may be /etc/apache2 itself, and after the mount that path
  // shows the copy instead.
  if (::mount(conf_copy.c_str(), kConfDir, nullptr, MS_BIND, nullptr) != 0)
    return failed("bind-mounting the configuration copy over /etc/apache2");
  // Each tmpfs starts empty and hides the machine's contents, so the server's directories are made
  // only afterwards.
  for (const char* path : {"/run", "/var/log", kWebRoot}) {
    why = mount_tmpfs(path);
    if (!why.empty()) return why;
  }
  // mkdir is not recursive: /run/lock must precede /run/lock/apache2 in kServerDirs.
  for (const char* dir : kServerDirs)
    if (::mkdir(dir, 0755) != 0) return failed(std::string("making ") + dir);
  if (::mkdir("/var/www/html", 0755) != 0 || !write_file("/var/www/html/index.html", kPage))
    return failed("making the default site");

  // control runs the server in scratch_dir, so that directory must exist before the server is
  // started below.
  g_world.install_dir = temp_dir + "/install";
  g_world.scratch_dir = temp_dir + "/scratch";
  if (::mkdir(g_world.scratch_dir.c_str(), 0700) != 0) return failed("making the scratch dir");
  g_world.module_source = g_world.scratch_dir + "/noop_module.c";
  std::error_code error;
  fs::copy_file(std::string(REAL_APACHE_DATA) + "/noop_module.c", g_world.module_source, error);
  if (error) return "copying the module source: " + error.message();
  why = lay_out_install_dir(g_world.install_dir);
  if (!why.empty()) return why;
  if (::chdir(g_world.install_dir.c_str()) != 0) return failed("entering the install directory");

  const test_support::CProgram::Outcome started = control({"start"});
  if (started.status != 0) return "the server did not start: " + started.out + started.err;
  if (wait_for_page("localhost", 80, kPage) != kPage)
    return "the server started but serves no page on 127.0.0.1:80";
  return "";
}

test_support::CProgram::Outcome control(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kControl};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::CProgram::run(argv, g_world.scratch_dir);
}

void server_version(std::string& version, std::string& arch) {
  const test_support::CProgram::Outcome report = control({"-V"});
  std::smatch m;
  // "Server version: Apache/2.4.57 (Debian)" gives "2.4"; the pattern needs the dot after the
  // minor number. When a line is missing, the out-parameter is left unchanged.
  static const std::regex version_line(R"(Server version: Apache/(\d+\.\d+)\.)");
  static const std::regex arch_line(R"(Architecture:\s+(\S+))");
  if (std::regex_search(report.out, m, version_line)) version = m[1];
  if (std::regex_search(report.out, m, arch_line)) arch = m[1];
}

std::string module_path(const std::string& version, const std::string& arch) {
  utsname host;
  // Only a 64-bit machine with a server not reporting "64-bit" uses x86/: machine "x86_64" with
  // arch "32-bit" gives <install>/x86/zelmor_apache_filter_2.4.so, while a failed uname or a
  // machine such as "i686" counts as native.
  const bool native = ::uname(&host) != 0 ||
                      std::string(host.machine).find("64") == std::string::npos || arch == "64-bit";
  return g_world.install_dir + "/" + (native ? "" : "x86/") + kModuleName + "_" + version + ".so";
}

std::string build_module(const std::string& target) {
  // The copy below takes the built object from .libs under the scratch directory, and
  // overwrite_existing lets a later build replace an earlier module.
  const test_support::CProgram::Outcome built =
      test_support::CProgram::run({kApxs, "-c", g_world.module_source}, g_world.scratch_dir);
  if (built.status != 0) return "building the module: " + built.out + built.err;
  std::error_code error;
  fs::create_directories(fs::path(target).parent_path(), error);
  fs::copy_file(g_world.scratch_dir + "/.libs/noop_module.so", target,
                fs::copy_options::overwrite_existing, error);
  if (error) return "copying the module to " + target + ": " + error.message();
  return "";
}

bool server_maps(const std::string& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kMapWaitSeconds);
  do {
    // The pid file may be missing or empty while the server restarts, so that case just waits;
    // only its first line is taken as the pid. The do-while always checks at least once.
    const std::string pid = read_file("/run/apache2/apache2.pid");
    if (!pid.empty() && read_file("/proc/" + pid.substr(0, pid.find('\n')) + "/maps").find(file) !=
                            std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

// Entry fields: file, text, then the address, port and name the server reports, the name the
// manager reports, and the root. gamma's "../../var/www/gamma" resolves against /etc/apache2 to
// /var/www/gamma, and beta's quoted root loses its trailing slash.
const std::vector<Site> kSites = {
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
  std::string ports = read_file("/etc/apache2/ports.conf");
  for (const Site& site : kSites) {
    const std::string available = std::string("/etc/apache2/sites-available/") + site.file;
    const std::string enabled = std::string("/etc/apache2/sites-enabled/") + site.file;
    std::error_code error;
    // Roots lie under /var/www, which is a tmpfs here, so each run creates them anew.
    fs::create_directories(site.root, error);
    if (error || !write_file(available, site.conf) ||
        !write_file(std::string(site.root) + "/index.html", std::string(site.file) + "\n"))
      return false;
    // Removing the old link first lets create_symlink succeed when enable_sites runs again;
    // removing a missing link is not an error.
    fs::remove(enabled, error);
    fs::create_symlink(std::string("../sites-available/") + site.file, enabled, error);
    if (error) return false;
    const std::string listen = std::string("Listen ") + site.port + "\n";
    // A Listen line is added only when that exact line is absent, so the existing "Listen 80" is
    // kept once, while 8081 and 8083 are added.
    if (ports.find(listen) == std::string::npos) ports += listen;
  }
  return write_file("/etc/apache2/ports.conf", ports);
}

std::string wait_for_page(const std::string& host, int port, const std::string& expected) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kPageWaitSeconds);
  // One request is always made, even if the deadline has passed; the caller compares the returned
  // body itself.
  std::string page = test_support::http_get_page(host, port);
  while (page != expected && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    page = test_support::http_get_page(host, port);
  }
  return page;
}

std::vector<ServerVhost> parse_vhost_dump(const std::string& dump) {
  static const std::regex name_based(R"(^(\S+):(\d+)\s+is a NameVirtualHost$)");
  static const std::regex default_server(R"(^\s+default server (\S+) \((.+):\d+\)$)");
  static const std::regex name_vhost(R"(^\s+port (\d+) namevhost (\S+) \((.+):\d+\)$)");
  static const std::regex single(R"(^(\S+):(\d+)\s+(\S+) \((.+):\d+\)$)");
  std::vector<ServerVhost> hosts;
  std::istringstream lines(dump);
  std::string line, ip, port;
  // ip and port carry over from the last "is a NameVirtualHost" line to the indented
  // default-server and namevhost lines that follow. Each file path has its ":line" suffix
  // stripped. For example, "*:80 is a NameVirtualHost" followed by "  default server realapache
  // (/etc/apache2/sites-enabled/000-default.conf:1)" gives {"*", "80", "realapache", that file,
  // true}.
  bool in_section = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line == "VirtualHost configuration:") {
      in_section = true;
    } else if (!in_section || line.empty()) {
      continue;
    } else if (std::regex_match(line, m, name_based)) {
      ip = m[1];
      port = m[2];
    } else if (std::regex_match(line, m, default_server)) {
      hosts.push_back({ip, port, m[1], m[2], true});
    } else if (std::regex_match(line, m, name_vhost)) {
      hosts.push_back({ip, m[1], m[2], m[3], false});
    } else if (std::regex_match(line, m, single)) {
      hosts.push_back({m[1], m[2], m[3], m[4], false});
    } else if (line[0] != ' ') {
      in_section = false;  // "ServerRoot: ..." and the rest of the dump
    }
  }
  return hosts;
}

}  // namespace real_apache
