/*
 * Parses the text that Apache discovery works from and builds the configuration lines it writes.
 * ps -ef output is split into lines and blank-separated columns to find a server process. That
 * process's executable path selects a Layout. The -V report of the layout's control program gives
 * a version and an architecture, which choose_filter_module turns into a module file. The install
 * directory then feeds the plug-in and include lines.
 */
#include "web_server_manager_impl/apache_discovery.h"

#include <vector>

namespace apache {
namespace {

// Lines holding this are taken to be the search itself and are skipped.
const char kGrep[] = "grep";
const char kPluginConf[] = "/config/other/zelmor_apache_plugin.conf";
const char kModulePrefix[] = "zelmor_apache_filter_";
const char kModuleSuffix[] = ".so";
// Directory of the 32-bit module builds, below the install directory.
const char k32BitBuilds[] = "x86/";
const char kApache64[] = "64-bit";

// Layouts known by the beginning of the executable's path.
const char kRedHatExe[] = "/usr/sbin/httpd";
// Each fixed layout pairs an executable prefix with its configuration directory.
const char kRedHatDir[] = "/etc/httpd";
const char kDebianExe[] = "/usr/sbin/apache2";
const char kDebianDir[] = "/etc/apache2";
const char kDebianControl[] = "/usr/sbin/apache2ctl";
const char kWdlinuxPrefix[] = "/www/wdlinux/wdapache";
const char kWdlinuxDir[] = "/www/wdlinux/apache";
const char kLuManagerPrefix[] = "/usr/local/apache_LuManager";
const char kLuManagerDir[] = "/usr/local/apache";
// The control program below the directory of any layout found through "/bin".
const char kControlBelowDir[] = "/bin/apachectl";

bool begins_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lines of `text`, without their line feeds.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A last line without a line feed is kept, and a trailing line feed adds no empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The words of `line` separated by runs of blanks and tabs.
std::vector<std::string> split_columns(const std::string& line) {
  std::vector<std::string> columns;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    std::size_t end = line.find_first_of(" \t", at);
    if (end == std::string::npos) end = line.size();
    columns.push_back(line.substr(at, end - at));
    at = end;
  }
  return columns;
}

// Field `index` (from 0) of `text` split at every `separator`; "" past the
// last one.
std::string field(const std::string& text, char separator, std::size_t index) {
  std::size_t start = 0;
  // Each pass skips one separator: field("a/b/c", '/', 1) gives "b", and index 3 gives "".
  for (std::size_t i = 0; i < index; ++i) {
    std::size_t next = text.find(separator, start);
    if (next == std::string::npos) return std::string();
    start = next + 1;
  }
  std::size_t end = text.find(separator, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first line of `report` that contains `label`; false when none does.
bool first_line_with(const std::string& report, const char* label, std::string& line) {
  for (const std::string& candidate : split_lines(report)) {
    if (contains(candidate, label)) {
      line = candidate;
      return true;
    }
  }
  return false;
}

bool is_selected(const std::string& line, const std::string& word) {
  return contains(line, word) && !contains(line, kGrep);
}

}  // namespace

// Declared outside the anonymous namespace because the header declares it extern.
const char kIncludeMark[] = "zelmor_apache_plugin.conf";

bool find_last_process(const std::string& ps_output, const std::string& word, PsProcess& process) {
  std::string last;
  bool found = false;
  // Each selected line replaces the one before it, so the last one wins.
  for (const std::string& line : split_lines(ps_output)) {
    if (!is_selected(line, word)) continue;
    last = line;
    found = true;
  }
  if (!found) return false;
  std::vector<std::string> columns = split_columns(last);
  // ps -ef columns are UID PID PPID C STIME TTY TIME CMD, so "root 1234 1 0 10:00 ? 00:00:01
  // /usr/sbin/httpd -k start" gives pid "1234" and command "/usr/sbin/httpd"; a command path
  // holding blanks keeps only its first word.
  if (columns.size() < 8) return false;
  process.pid = columns[1];
  process.command = columns[7];
  return true;
}

bool any_process_with(const std::string& ps_output, const std::string& word) {
  for (const std::string& line : split_lines(ps_output))
    if (is_selected(line, word)) return true;
  return false;
}

bool choose_layout(const std::string& exe, Layout& layout) {
  layout = Layout();
  // The fixed prefixes are tested before the "/bin" rule.
  if (begins_with(exe, kRedHatExe)) {
    layout.dir = kRedHatDir;
    layout.control = kRedHatExe;
    return true;
  }
  if (begins_with(exe, kDebianExe)) {
    layout.dir = kDebianDir;
    layout.control = kDebianControl;
    return true;
  }
  // The first "/bin" in the path splits it: "/opt/apache/bin/httpd" gives root "/opt/apache", dir
  // "/opt/apache" and control "/opt/apache/bin/apachectl".
  std::size_t bin = exe.find("/bin");
  if (bin == std::string::npos || bin == 0) return false;
  std::string root = exe.substr(0, bin);
  if (begins_with(root, kWdlinuxPrefix)) {
    layout.dir = kWdlinuxDir;
    // These layouts store a fixed directory in place of the root found in the path.
    layout.refused_with_php_fpm = true;
  } else if (begins_with(root, kLuManagerPrefix)) {
    layout.dir = kLuManagerDir;
    layout.refused_with_php_fpm = true;
  } else {
    layout.dir = root;
  }
  layout.control = layout.dir + kControlBelowDir;
  return true;
}

std::string parse_server_version(const std::string& report) {
  std::string line;
  if (!first_line_with(report, "Server version", line)) return std::string();
  // "Server version: Apache/2.4.6 (Unix)" gives number "2.4.6 (Unix)" and so "2.4"; a line without
  // "/" gives ".".
  std::string number = field(line, '/', 1);
  return field(number, '.', 0) + "." + field(number, '.', 1);
}

std::string parse_architecture(const std::string& report) {
  std::string line;
  if (!first_line_with(report, "Architecture", line)) return std::string();
  std::vector<std::string> columns = split_columns(line);
  // "Architecture:   64-bit" splits into "Architecture:" and "64-bit".
  return columns.size() < 2 ? std::string() : columns[1];
}

std::string choose_filter_module(const std::string& machine, const std::string& version,
                                 const std::string& arch) {
  if (version != "2.0" && version != "2.2" && version != "2.4") return std::string();
  // Any machine string holding "64", such as "x86_64" or "aarch64", counts as a 64-bit host.
  bool host_64 = contains(machine, "64");
  std::string name = std::string(kModulePrefix) + version + kModuleSuffix;
  // Only a 64-bit host running an Apache that is not "64-bit" gets the build under "x86/"; any
  // other host gets the plain name.
  if (host_64 && arch != kApache64) return k32BitBuilds + name;
  return name;
}

std::string plugin_conf_path(const std::string& install_dir) { return install_dir + kPluginConf; }

std::string load_module_line(const std::string& install_dir, const std::string& module) {
  // The path is quoted so that an install directory containing blanks stays one argument.
  return "LoadModule zelmor_apache_filter \"" + install_dir + "/" + module + "\"\n";
}

std::string include_line(const std::string& install_dir) {
  return "Include \"" + plugin_conf_path(install_dir) + "\"\n";
}

bool remove_first(std::string& content, const std::string& line) {
  std::size_t at = content.find(line);
  if (at == std::string::npos) return false;
  content.erase(at, line.size());
  return true;
}

}  // namespace apache
