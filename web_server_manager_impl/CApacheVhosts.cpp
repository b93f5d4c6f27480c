// The virtual host enumeration of the Apache manager: follows the include
// directives from the main configuration file to every configuration file,
// reads the <VirtualHost> blocks and the main server, and reports them with
// a usable server name and an absolute document root. It parses the text
// itself and never asks Apache.
//
// Choices where the configuration text leaves room:
// - Include paths keep their case: the keyword is matched ignoring case,
//   the value is used as written (a path with capitals names the file it
//   says). The "zelmor" exclusion still ignores case.
// - A Listen value with ":" but one non-empty field (":80", "80:") gives
//   that field as the port.
// - Bracketed IPv6 addresses keep their colons: "Listen [::]:80" gives 80,
//   "<VirtualHost [::1]:80>" gives ip "[::1]" and port "80".
// - The files below a directory pattern are taken in the order of their
//   sorted paths (the directory's own order is arbitrary).
//
// Cost: every configuration file is read once (the collection keeps what
// the later steps need of it: include values, parsed blocks, main server
// settings, first Listen port), visited files are found by hashing, and
// the first-wins test of document roots is a hash lookup, so an
// enumeration takes time linear in the size of the configuration.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <exception>
#include <fstream>
#include <unordered_map>

#include "utility/CStr.h"
#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/apache_vhosts_text.h"

using utility::CStr;
namespace text = apache_vhosts;

namespace {

const char kHttpdConf[] = "conf/httpd.conf";
const char kApache2Conf[] = "apache2.conf";
const char kPortsConf[] = "ports.conf";
const int kDefaultListenPort = 80;

// Calls `visit` with every line of `path` that counts: blanks trimmed, not
// empty, not a comment. False when the file cannot be opened.
template <typename Visit>
bool for_each_line(const std::string& path, Visit visit) {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file.is_open()) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    CStr::trim(line);
    if (line.empty() || line[0] == '#') continue;
    visit(line);
  }
  return true;
}

bool begins_with(const std::string& line, const char* keyword, std::size_t length) {
  return line.size() >= length && ::strncasecmp(line.c_str(), keyword, length) == 0;
}

// The value of an Include or IncludeOptional line; false for other lines.
bool include_value(const std::string& line, std::string& value) {
  if (begins_with(line, "include ", 8)) {
    value = text::value_after(line, 8);
  } else if (begins_with(line, "includeoptional ", 16)) {
    value = text::value_after(line, 16);
  } else {
    return false;
  }
  return true;
}

// The main server settings of one file: the first usable Listen port,
// DocumentRoot and ServerName, each taken once, in this priority per line.
// Lines inside virtual host blocks count too.
struct MainServer {
  std::string port;
  std::string root;
  std::string name;

  void take(const std::string& line) {
    if (port.empty() && CApacheManager::is_vhost_listen(line)) {
      port = text::listen_port(text::value_after(line, 7));
    } else if (root.empty() && CApacheManager::is_vhost_document(line)) {
      root = text::root_value(line, 13);
    } else if (name.empty() && CApacheManager::is_vhost_server_name(line)) {
      name = text::value_after(line, 11);
      if (!text::has_name_marker(name)) name = "*:" + port;
    }
  }
};

// What the enumeration needs of one configuration file, from one reading.
struct FileScan {
  bool opened = false;
  std::vector<std::string> includes;     // Include values in file order
  int listen_port = kDefaultListenPort;  // of the first Listen line
  bool has_listen = false;
  // Filled only when asked for: parsed blocks (server names as written)
  // and the main server settings.
  std::vector<ApacheVirtualHost> hosts;
  MainServer main;
};

FileScan scan_file(const std::string& path, bool with_hosts) {
  FileScan scan;
  struct Block {
    ApacheVirtualHost host;
    bool has_root = false;
    bool has_name = false;
  } block;
  bool in_block = false;
  std::string value;
  scan.opened = for_each_line(path, [&](const std::string& line) {
    if (include_value(line, value)) scan.includes.push_back(value);
    if (!scan.has_listen && CApacheManager::is_vhost_listen(line)) {
      scan.has_listen = true;
      scan.listen_port =
          static_cast<int>(CStr::atol(text::listen_port(text::value_after(line, 7))));
    }
    if (!with_hosts) return;
    scan.main.take(line);
    // Each line of a block is parsed as it comes (the same as parsing the
    // whole block at its end). A second opening line before the closing
    // one joins the same block; a block still open at the end of the file
    // is dropped.
    if (CApacheManager::is_vhost_conf_begin(line)) {
      if (!in_block) block = Block();
      in_block = true;
      text::take_address(line, block.host);
    } else if (!in_block) {
      return;
    } else if (CApacheManager::is_vhost_document(line)) {
      block.has_root = true;
      text::take_document_root(line, block.host);
    } else if (CApacheManager::is_vhost_server_name(line)) {
      block.has_name = true;
      text::take_server_name(line, block.host);
    } else if (CApacheManager::is_vhost_conf_end(line)) {
      if (block.has_root && block.has_name) scan.hosts.push_back(std::move(block.host));
      in_block = false;
    }
  });
  return scan;
}

// Moves the blocks of a scan whose document root is not present yet to
// `out`. Reading the same file again would add nothing (every root it has
// is present now), so the scan keeps none.
void append_hosts(FileScan& scan, int default_port, text::CRootIndex& roots,
                  std::vector<ApacheVirtualHost>& out) {
  for (ApacheVirtualHost& parsed : scan.hosts) {
    if (roots.contains(parsed.document_root)) continue;
    out.push_back(std::move(parsed));
    text::normalise_server_name(out.back(), default_port);
  }
  std::vector<ApacheVirtualHost>().swap(scan.hosts);
}

// Appends the main server of a scan unless its document root is present.
void append_main_server(const FileScan& scan, text::CRootIndex& roots,
                        std::vector<ApacheVirtualHost>& out) {
  const MainServer& main = scan.main;
  if (roots.contains(main.root)) return;
  ApacheVirtualHost host;
  host.port = main.port;
  host.server_name = main.name.empty() ? "*:" + main.port : main.name;
  text::drop_port_80(host.server_name);
  host.document_root = main.root;
  out.push_back(std::move(host));
}

// The Apache configuration directory, asked of the manager only when
// first needed (asking may run discovery).
class CConfDir {
 public:
  explicit CConfDir(CApacheManager& manager) : manager_(&manager) {}
  explicit CConfDir(std::string dir) : dir_(std::move(dir)) {}

  const std::string& get() {
    if (manager_ != nullptr) {
      dir_ = manager_->get_apache_install_path();
      manager_ = nullptr;
    }
    return dir_;
  }

 private:
  CApacheManager* manager_ = nullptr;
  std::string dir_;
};

// Expands a directory pattern: every regular file below the directory the
// pattern names (all depths, directory links not followed), as the path
// from the pattern's directory part onwards. The file name part of the
// pattern is not matched.
void expand_pattern(const std::string& pattern, CConfDir& conf_dir,
                    std::vector<std::string>& files) {
  namespace fs = boost::filesystem;
  boost::system::error_code error;
  std::string walk;
  std::string prefix;
  if (fs::exists(pattern, error)) {
    walk = pattern;
  } else {
    const std::size_t slash = pattern.rfind('/');
    prefix = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
    if (!prefix.empty() && prefix[0] == '/') {
      walk = prefix;
    } else {
      const std::string& dir = conf_dir.get();
      if (dir.empty()) return;
      walk = dir + "/" + prefix;
    }
  }
  if (!fs::exists(walk, error)) return;
  std::vector<std::string> found;
  try {
    for (fs::recursive_directory_iterator it(walk), end; it != end; ++it) {
      if (!fs::is_regular_file(it->path())) continue;  // follows file links
      std::string path = it->path().string();
      const std::size_t at = prefix.empty() ? std::string::npos : path.find(prefix);
      found.push_back(at == std::string::npos ? std::move(path) : path.substr(at));
    }
  } catch (const std::exception& walk_error) {
    std::printf("%s\n", walk_error.what());
  }
  std::sort(found.begin(), found.end());
  for (std::string& path : found) files.push_back(std::move(path));
}

// Collects the configuration files depth-first in include order. Each
// file is read once; its scan stays available to the later steps.
class CConfCollector {
 public:
  CConfCollector(CConfDir& conf_dir, bool with_hosts)
      : conf_dir_(conf_dir), with_hosts_(with_hosts) {}

  // Collects from `path` into `files`, recording every path read in
  // `visited` (paths already there are skipped). 0, or 2 when `path`
  // cannot be opened.
  int collect(const std::string& path, std::vector<std::string>& files,
              std::vector<std::string>& visited) {
    for (const std::string& seen : visited) seen_.emplace(seen, kNoScan);
    const std::size_t first = enter(path, visited);
    if (first == kNoScan) return 0;
    if (!scans_[first].opened) return 2;
    // One frame per open file: the next include to expand, and the next
    // entry of `files` to follow (every entry added since the file was
    // entered, by its own includes or by the files they include).
    struct Frame {
      std::size_t scan;
      std::size_t next_include;
      std::size_t next_entry;
    };
    std::vector<Frame> stack{{first, 0, files.size()}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next_entry < files.size()) {
        const std::string& entry = files[top.next_entry++];
        const std::string child_path = !entry.empty() && entry[0] == '/'
                                           ? entry
                                           : CApacheManager::build_path(conf_dir_.get(), entry);
        const std::size_t child = enter(child_path, visited);
        if (child != kNoScan && scans_[child].opened) {
          stack.push_back({child, 0, files.size()});
        }
        continue;
      }
      FileScan& scan = scans_[top.scan];
      if (top.next_include < scan.includes.size()) {
        add_include(scan.includes[top.next_include++], files);
        continue;
      }
      std::vector<std::string>().swap(scan.includes);
      stack.pop_back();
    }
    return 0;
  }

  // How many parsed blocks the scans hold (an upper bound of what the
  // enumeration appends from them).
  std::size_t block_count() const {
    std::size_t count = 0;
    for (const FileScan& scan : scans_) count += scan.hosts.size();
    return count;
  }

  // The scan of `path` when the collection read it, else null.
  FileScan* scanned(const std::string& path) {
    const auto found = seen_.find(path);
    if (found == seen_.end() || found->second == kNoScan) return nullptr;
    return &scans_[found->second];
  }

 private:
  static const std::size_t kNoScan = static_cast<std::size_t>(-1);

  // Reads `path` unless it was visited: its scan's index, or kNoScan.
  std::size_t enter(const std::string& path, std::vector<std::string>& visited) {
    if (!seen_.emplace(path, scans_.size()).second) return kNoScan;
    visited.push_back(path);
    scans_.push_back(scan_file(path, with_hosts_));
    return scans_.size() - 1;
  }

  void add_include(const std::string& value, std::vector<std::string>& files) {
    if (CApacheManager::has_dir(value) || CApacheManager::has_wildcard(value)) {
      expand_pattern(value, conf_dir_, files);
    } else if (text::lower_ascii(value).find("zelmor") == std::string::npos) {
      // The agent's own plug-in configuration is not followed.
      files.push_back(value);
    }
  }

  CConfDir& conf_dir_;
  const bool with_hosts_;
  std::unordered_map<std::string, std::size_t> seen_;  // path -> index in scans_
  std::vector<FileScan> scans_;
};

// The scan of `path` from the collection, else a new reading into `fresh`.
FileScan& scan_of(CConfCollector& collector, const std::string& path, FileScan& fresh) {
  FileScan* scan = collector.scanned(path);
  if (scan != nullptr) return *scan;
  fresh = scan_file(path, true);
  return fresh;
}

// Reads the virtual hosts of the collected files, then the main server of
// conf/httpd.conf and ports.conf. The result of the last file read.
int read_hosts(const std::vector<std::string>& files, CConfCollector& collector,
               const std::string& conf_dir, int default_port, std::vector<ApacheVirtualHost>& out) {
  out.reserve(out.size() + collector.block_count() + 2);
  text::CRootIndex roots(out);
  int result = 0;
  for (const std::string& file : files) {
    struct stat info;
    const std::string path =
        ::stat(file.c_str(), &info) == 0 ? file : CApacheManager::build_path(conf_dir, file);
    FileScan fresh;
    FileScan& scan = scan_of(collector, path, fresh);
    result = scan.opened ? 0 : 2;
    append_hosts(scan, default_port, roots, out);
  }
  for (const char* name : {kHttpdConf, kPortsConf}) {
    const std::string path = CApacheManager::build_path(conf_dir, name);
    if (::access(path.c_str(), F_OK) != 0) continue;
    FileScan fresh;
    const FileScan& scan = scan_of(collector, path, fresh);
    if (!scan.opened) return 2;
    result = 0;
    append_main_server(scan, roots, out);
  }
  return result;
}

}  // namespace

int CApacheManager::enum_apache_vhost_infos(std::vector<ApacheVirtualHost>& out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string dir = get_apache_install_path();
  int result = 3;
  if (!dir.empty()) {
    // conf/httpd.conf, when present, is both the main file and the one
    // whose first Listen gives the default port; reading it once serves
    // both.
    const std::string httpd_conf = build_path(dir, kHttpdConf);
    const bool has_httpd_conf = ::access(httpd_conf.c_str(), F_OK) == 0;
    const std::string main_conf = has_httpd_conf ? httpd_conf : build_path(dir, kApache2Conf);
    CConfDir conf_dir(dir);
    CConfCollector collector(conf_dir, true);
    std::vector<std::string> files{main_conf};
    std::vector<std::string> visited;
    result = collector.collect(main_conf, files, visited);
    const FileScan* httpd_scan = has_httpd_conf ? collector.scanned(httpd_conf) : nullptr;
    default_port_ =
        httpd_scan != nullptr && httpd_scan->opened ? httpd_scan->listen_port : kDefaultListenPort;
    if (result == 0) result = read_hosts(files, collector, dir, default_port_, out);
  }
  for (ApacheVirtualHost& host : out) text::resolve_root(host.document_root, dir);
  return result;
}

int CApacheManager::get_include_file_path(const std::string& path, std::vector<std::string>& files,
                                          std::vector<std::string>& visited) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CConfDir conf_dir(*this);
  CConfCollector collector(conf_dir, false);
  return collector.collect(path, files, visited);
}

void CApacheManager::enum_special_conf(const std::string& pattern,
                                       std::vector<std::string>& files) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CConfDir conf_dir(*this);
  expand_pattern(pattern, conf_dir, files);
}

int CApacheManager::enum_custom_vhosts(const std::string& path,
                                       std::vector<ApacheVirtualHost>& out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FileScan scan = scan_file(path, true);
  if (!scan.opened) return 2;
  text::CRootIndex roots(out);
  append_hosts(scan, default_port_, roots, out);
  return 0;
}

bool CApacheManager::parse_vhost_info(const std::vector<std::string>& lines,
                                      ApacheVirtualHost& host) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!text::parse_block(lines, host)) return false;
  text::normalise_server_name(host, default_port_);
  return true;
}

void CApacheManager::parse_ip_and_port(const std::string& line, ApacheVirtualHost& host) {
  text::take_address(line, host);
}

void CApacheManager::parse_document_root(const std::string& line, ApacheVirtualHost& host) {
  text::take_document_root(line, host);
}

void CApacheManager::parse_server_name(const std::string& line, ApacheVirtualHost& host) {
  text::take_server_name(line, host);
}

int CApacheManager::get_default_listen_port(const std::string& path) {
  const FileScan scan = scan_file(path, false);
  return scan.has_listen ? scan.listen_port : kDefaultListenPort;
}

int CApacheManager::enum_default_vhosts(const std::string& path,
                                        std::vector<ApacheVirtualHost>& out) {
  const FileScan scan = scan_file(path, true);
  if (!scan.opened) return 2;
  text::CRootIndex roots(out);
  append_main_server(scan, roots, out);
  return 0;
}

bool CApacheManager::is_path_already_exist(const std::vector<ApacheVirtualHost>& hosts,
                                           const std::string& root) {
  if (root.empty()) return true;
  for (const ApacheVirtualHost& host : hosts) {
    if (::strcasecmp(host.document_root.c_str(), root.c_str()) == 0) return true;
  }
  return false;
}
