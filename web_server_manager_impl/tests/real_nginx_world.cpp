/*
 * Builds the private server world and the helpers the tests use to watch it. prepare_world fills
 * g_world and runs the layout steps in a fixed order: the executable copies in the prefix, the
 * edited configuration copy bind-mounted over /etc/nginx, tmpfs mounts over the server's
 * directories, then the install directory with an updater script made from a template. After that
 * it enters the install directory and starts the server. Every later helper reads g_world's paths,
 * so none works before prepare_world. The waits poll every 100 ms for at most kWaitSeconds, and
 * stop detection reads notices that the master writes to its error log.
 */
#include "web_server_manager_impl/tests/real_nginx_world.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "test_support/ServerTree.h"
#include "test_support/TempDir.h"

namespace real_nginx {

std::string g_skip_reason;
std::string g_world_failure;
// Left empty until prepare_world sets its paths; helpers called before that build paths such as
// "/sbin/nginx" from the empty prefix.
World g_world;

namespace {

namespace fs = std::filesystem;

// At one check per 100 ms, a wait makes about 300 checks before it gives up.
const int kWaitSeconds = 30;
// The master test only needs the start of the process title, so a longer command line cut at this
// size is still recognised.
const size_t kMaxCmdline = 4096;
// Where Debian's build keeps its temporary request bodies, logs and the
// default site, and the shared memory the manager's stop clears: each gets
// a private tmpfs. /var/log also hides the machine's /var/log/version_control.
const char* const kPrivateDirs[] = {"/run", "/var/log", "/var/lib/nginx", "/var/www", "/dev/shm"};

// The updater the tests put in the install directory: it records its
// arguments and provides the protected build, a copy of the executable
// with one byte appended (so that "installed" differs from the original),
// and the build's MD5 as the first line of nginx/md5.
const char kTestUpdater[] = R"sh(#!/bin/sh
here=$(cd -- "$(dirname -- "$0")" && pwd) || exit 1
mkdir -p -- "$here/runlog" "$here/nginx/bin" || exit 1
printf '%s\n' "$*" >>"$here/runlog/test_zmupdate.log"
cp -- '@ORIGINAL@' "$here/nginx/bin/nginx" || exit 1
printf '\n' >>"$here/nginx/bin/nginx" || exit 1
sum=$(md5sum <"$here/nginx/bin/nginx") || exit 1
printf '%s\n' "${sum%% *}" >"$here/nginx/md5"
)sh";

// Must run right after the failing call, before anything else can change errno.
std::string failed(const std::string& step) { return step + ": " + std::strerror(errno); }

// Debian's tree from the shared fixtures, or the machine's when the fixture
// is not beside the sources (only read, never changed).
std::string configuration_source() {
  return fs::is_directory(REAL_NGINX_FIXTURE) ? REAL_NGINX_FIXTURE : kConfDir;
}

// Whether ::1 can be bound in this network namespace (IPv6 may be off).
bool loopback_v6_available() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // The port is left at zero, so any free port will do; only whether the loopback address itself
  // can be bound is tested.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Rewrites the file's listen directives to loopback only: "80" and
// "0.0.0.0:80" listen on 127.0.0.1, "[::]:80" on [::1] (or is commented out
// without IPv6). Fails on a listen line it cannot make local.
std::string listen_on_loopback(const fs::path& file, bool v6) {
  static const std::regex listen(R"(^(\s*listen\s+)(\[::\]:|0\.0\.0\.0:|\*:)?(\d+\b.*)$)");
  static const std::regex any_listen(R"(^\s*listen\s+(.*)$)");
  std::istringstream lines(read_file(file.string()));
  std::string edited, line;
  bool changed = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, listen)) {
      const bool wildcard_v6 = m[2] == "[::]:";
      // Without IPv6 a listen on [::1] could not be bound, so the line is commented out instead.
      if (wildcard_v6 && !v6)
        line = "# " + line;
      else
        line = std::string(m[1]) + (wildcard_v6 ? "[::1]:" : "127.0.0.1:") + std::string(m[3]);
      changed = true;
    } else if (std::regex_match(line, m, any_listen) && m[1].str().rfind("127.0.0.1:", 0) != 0 &&
               m[1].str().rfind("[::1]:", 0) != 0) {
      return "cannot make this listen line of " + file.string() + " local: " + line;
    }
    edited += line + "\n";
  }
  // Only files with a changed listen line are rewritten, and every line of them then ends in a
  // newline.
  if (changed && !write_file(file.string(), edited)) return failed("rewriting " + file.string());
  return "";
}

std::string listen_on_loopback(const fs::path& tree) {
  const bool v6 = loopback_v6_available();
  // Recorded for the tests, which cannot otherwise tell which IPv6 listens were kept.
  g_world.ipv6 = v6;
  std::error_code error;
  // The error_code overloads stop the walk on an error, and the error is reported below instead of
  // being thrown.
  for (fs::recursive_directory_iterator it(tree, error), end; !error && it != end;
       it.increment(error)) {
    // Symlinked files are skipped, so each file is edited only through its own path and no link
    // target is written through a link.
    if (it->is_symlink() || !it->is_regular_file()) continue;
    const std::string why = listen_on_loopback(it->path(), v6);
    if (!why.empty()) return why;
  }
  return error ? "walking " + tree.string() + ": " + error.message() : "";
}

// Points the main file's pid file and logs into the prefix and runs the
// workers as root (the temporary tree is root's alone). The error log keeps
// notices: the signals the master receives are among them.
std::string edit_main_conf(const std::string& file, const std::string& prefix) {
  // The first occurrence of each directive is replaced, and a missing one fails the layout. "user
  // www-data;" becomes "user root;", and error_log gains the notice level that asked_to_stop_since
  // depends on.
  const std::pair<const char*, std::string> directives[] = {
      {"user", "root"},
      {"pid", prefix + "/logs/nginx.pid"},
      {"error_log", prefix + "/logs/error.log notice"},
      {"access_log", prefix + "/logs/access.log"},
  };
  std::string text = read_file(file);
  for (const auto& directive : directives) {
    // The directive must start a line after optional blanks, so a "#user" comment or a name inside
    // another word never matches. Its value must also end with ";" on the same line.
    const std::regex line(std::string(R"((^|\n)([ \t]*))") + directive.first + R"([ \t]+[^;\n]*;)");
    std::smatch m;
    if (!std::regex_search(text, m, line))
      return file + " has no " + directive.first + " directive";
    text = m.prefix().str() + m[1].str() + m[2].str() + directive.first + " " + directive.second +
           ";" + m.suffix().str();
  }
  return write_file(file, text) ? "" : failed("rewriting " + file);
}

std::string lay_out_configuration(const std::string& temp_dir) {
  const std::string copy = temp_dir + "/etc-nginx";
  std::error_code error;
  // copy_symlinks keeps links in the copy as links instead of copying their targets.
  fs::copy(configuration_source(), copy,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return "copying the configuration: " + error.message();
  test_support::restore_enabled_links(copy);
  std::string why = edit_main_conf(copy + "/nginx.conf", g_world.prefix);
  if (why.empty()) why = listen_on_loopback(copy);
  if (!why.empty()) return why;
  // The mount comes last, so /etc/nginx is covered only by a fully edited copy; Debian's
  // executable reads its configuration from here.
  if (::mount(copy.c_str(), kConfDir, nullptr, MS_BIND, nullptr) != 0)
    return failed("bind-mounting the configuration copy over /etc/nginx");
  return "";
}

std::string lay_out_private_dirs() {
  // Each directory gets its own empty 16 MB tmpfs, mode 0755, so only the namespace sees what the
  // server and the tests write there.
  for (const char* path : kPrivateDirs)
    if (::mount("tmpfs", path, "tmpfs", 0, "mode=0755,size=16m") != 0)
      return failed(std::string("mounting a tmpfs over ") + path);
  // The new tmpfs mounts are empty, so the log directory and the default site's root have to be
  // made again. The page holds kPage, which the page waits compare against.
  if (::mkdir("/var/log/nginx", 0755) != 0 || ::mkdir("/var/www/html", 0755) != 0 ||
      !write_file("/var/www/html/index.html", kPage))
    return failed("making the log directory and the default site");
  return "";
}

// T/sbin/nginx (root's, 0755), T/logs, T/conf; and the pristine copy.
std::string lay_out_prefix() {
  std::error_code error;
  for (const char* dir : {"/sbin", "/logs", "/conf"})
    fs::create_directories(g_world.prefix + dir, error);
  // Two copies: the one in the prefix is what the manager replaces, and the one in the scratch
  // directory stays as the package ships it, for comparisons and for the updater to copy.
  if (!error) fs::copy_file(kSystemExecutable, g_world.executable(), error);
  if (!error) fs::copy_file(kSystemExecutable, g_world.original, error);
  if (error) return "laying out the prefix: " + error.message();
  if (::chown(g_world.executable().c_str(), 0, 0) != 0 ||
      ::chmod(g_world.executable().c_str(), 0755) != 0)
    return failed("making " + g_world.executable() + " root's");
  return "";
}

std::string lay_out_install_dir() {
  const std::string& dir = g_world.install_dir;
  const std::string tools = REAL_NGINX_TOOLS;
  std::error_code error;
  fs::create_directories(dir + "/config/other", error);
  if (!error) fs::create_directories(dir + "/tool", error);
  if (!error)
    fs::copy_file(REAL_NGINX_SETTINGS, dir + "/config/other/zelmor_config_other.xml", error);
  if (!error) fs::copy_file(tools + "/tool/file", dir + "/tool/file", error);
  if (!error) fs::copy_file(tools + "/resolve_php_path", dir + "/resolve_php_path", error);
  if (error) return "laying out the install directory: " + error.message();
  // The updater script puts the path in single quotes, so a path containing a quote would break
  // the shell command.
  if (g_world.original.find('\'') != std::string::npos) return "a quote in " + g_world.original;
  std::string updater = kTestUpdater;
  // The template holds exactly one placeholder, and only the first one is replaced.
  updater.replace(updater.find("@ORIGINAL@"), std::strlen("@ORIGINAL@"), g_world.original);
  if (!write_file(dir + "/ZMUpdate", updater) || ::chmod((dir + "/ZMUpdate").c_str(), 0755) != 0)
    return failed("writing the test updater");
  // /var/log is already the private tmpfs at this point, because lay_out_private_dirs runs first
  // in prepare_world.
  if (!write_file("/var/log/version_control", dir + "\n"))
    return failed("/var/log/version_control");
  return "";
}

}  // namespace

std::string missing_prerequisites() {
  if (::geteuid() != 0) return "needs root (namespaces and mounts)";
  for (const char* program : {kSystemExecutable, "/usr/bin/ps", "/usr/bin/file", "/usr/bin/md5sum"})
    if (::access(program, X_OK) != 0) return std::string(program) + " is not installed";
  for (const char* dir : {kConfDir, "/var/lib/nginx", "/var/www"})
    if (!fs::is_directory(dir)) return std::string(dir) + " is missing (nothing to mount over)";
  if (!fs::is_regular_file(std::string(REAL_NGINX_TOOLS) + "/tool/file"))
    return std::string("no file-type stand-in in ") + REAL_NGINX_TOOLS;
  return "";
}

std::string prepare_world(const std::string& temp_dir) {
  std::error_code error;
  // Resolved once, so every path in g_world is absolute and free of symlinks, for comparison with
  // paths the manager reports.
  const std::string temp = fs::canonical(temp_dir, error).string();
  if (error) return "resolving " + temp_dir + ": " + error.message();
  g_world.prefix = temp + "/prefix";
  g_world.install_dir = temp + "/install";
  g_world.scratch_dir = temp + "/scratch";
  g_world.original = g_world.scratch_dir + "/nginx.original";
  if (::mkdir(g_world.scratch_dir.c_str(), 0700) != 0) return failed("making the scratch dir");

  // Each step runs only when the ones before it succeeded, and the first failure's reason is
  // returned.
  std::string why = lay_out_prefix();
  if (why.empty()) why = lay_out_configuration(temp);
  if (why.empty()) why = lay_out_private_dirs();
  if (why.empty()) why = lay_out_install_dir();
  if (!why.empty()) return why;
  if (::chdir(g_world.install_dir.c_str()) != 0) return failed("entering the install directory");

  // Started without arguments, the copy reads /etc/nginx/nginx.conf, which is now the edited copy;
  // a zero status only means the command finished successfully.
  const test_support::CProgram::Outcome started = run({g_world.executable()});
  if (started.status != 0) return "the server did not start: " + started.out + started.err;
  if (wait_for_page() != kPage) return "the server started but serves no page on 127.0.0.1:80";
  return "";
}

test_support::CProgram::Outcome run(const std::vector<std::string>& argv) {
  return test_support::CProgram::run(argv, g_world.scratch_dir);
}

std::string md5_of(const std::string& path) {
  const test_support::CProgram::Outcome sum = run({"/usr/bin/md5sum", "--", path});
  // md5sum prints the 32 hex digits and then the file name, so output shorter than the digits
  // counts as failure.
  if (sum.status != 0 || sum.out.size() < 32) return "";
  return sum.out.substr(0, 32);
}

void executable_version(std::string& version, std::string& arch) {
  // Only major and minor are kept: "nginx/1.22.1" gives "1.22", and "ELF 64-bit LSB pie
  // executable" gives "64-bit". Outputs that are not matched leave the arguments as they were.
  static const std::regex version_line(R"(nginx version: nginx/(\d+)\.(\d+)\.)");
  static const std::regex elf_class(R"(ELF (\d+-bit) )");
  std::smatch m;
  const test_support::CProgram::Outcome reported = run({g_world.executable(), "-v"});
  if (std::regex_search(reported.err, m, version_line)) version = m[1].str() + "." + m[2].str();
  const test_support::CProgram::Outcome type = run({"/usr/bin/file", "--", g_world.executable()});
  if (std::regex_search(type.out, m, elf_class)) arch = m[1];
}

std::string http_get() { return test_support::http_get_page("localhost", 80); }

namespace {

// Polls `done` every 100 ms until it holds or the generous bound passes.
template <typename Condition>
bool wait_until(Condition done) {
  // steady_clock is not moved by clock changes. The condition is checked before the deadline, so a
  // condition already true returns at once without sleeping.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace

std::string wait_for_page() {
  std::string page;
  // The body is assigned on every round, so the last one is returned even after a timeout.
  wait_until([&page] { return (page = http_get()) == kPage; });
  return page;
}

bool wait_until_silent() {
  return wait_until([] { return http_get().empty(); });
}

std::vector<std::string> master_pids() {
  std::vector<std::string> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    // Skips entries such as "self" that are not process ids.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
    // A process that exits between readdir and the read gives an empty text and is skipped; gcount
    // trims the buffer to the bytes actually read.
    std::string text(kMaxCmdline, '\0');
    cmdline.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(cmdline.gcount()));
    if (text.rfind("nginx: master process", 0) == 0) pids.push_back(pid);
  }
  ::closedir(proc);
  return pids;
}

std::string wait_for_master_running(const std::string& md5) {
  std::string found;
  wait_until([&] {
    const std::vector<std::string> pids = master_pids();
    // /proc/PID/exe reads the executable the process was started from, so an old master keeps the
    // old MD5 after its file is replaced, until it is restarted.
    if (pids.size() == 1 && md5_of("/proc/" + pids[0] + "/exe") == md5) found = pids[0];
    return !found.empty();
  });
  return found;
}

std::string error_log() { return read_file(g_world.prefix + "/logs/error.log"); }

bool asked_to_stop_since(const std::string& master, size_t log_mark) {
  // Nginx's master reopens its logs on SIGUSR1 and writes this notice for each one, which works
  // here because the error log keeps notices.
  static const char kProbe[] = "(SIGUSR1) received";
  const auto probes = [] {
    const std::string log = error_log();
    size_t count = 0;
    for (size_t at = log.find(kProbe); at != std::string::npos; at = log.find(kProbe, at + 1))
      ++count;
    return count;
  };
  // Two probes, one after the other: by the time the master reports the
  // second, every signal pending with the first has been handled.
  for (int probe = 0; probe < 2; ++probe) {
    const size_t before = probes();
    // A failed kill, for instance because the master is gone, counts as a stop.
    if (::kill(static_cast<pid_t>(std::stol(master)), SIGUSR1) != 0) return true;
    // A master that never reports the probe is also treated as stopped.
    if (!wait_until([&] { return probes() > before; })) return true;
  }
  // std::min keeps substr from throwing when the log is now shorter than the mark.
  const std::string since = error_log().substr(std::min(log_mark, error_log().size()));
  for (const char* stop : {"(SIGQUIT) received", "(SIGTERM) received", "(SIGINT) received"})
    if (since.find(stop) != std::string::npos) return true;
  return false;
}

}  // namespace real_nginx
