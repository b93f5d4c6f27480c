// The server block enumeration of the Nginx manager: finds the main
// configuration file (through the Nginx profile), follows the main file's
// own include lines, reads the server blocks of every file and reports
// each block's listen address, server name and document root. It parses
// the text itself and never asks Nginx.
//
// Choices where the configuration text leaves room:
// - Lines are read bounded: a line longer than the limit keeps its first
//   bytes up to the limit and the rest of it is dropped (never taken as a
//   line of its own).
// - Only regular files are read (a link to one is followed); a FIFO or a
//   device named by an include line is skipped like an unreadable file.
// - The files below a wildcard's directory are taken in the order of their
//   sorted paths, the order in which the server reads the matches of a
//   pattern (the directory's own order is arbitrary).
// - Bracketed IPv6 addresses keep their colons: "listen [::1]:8080" gives
//   ip "[::1]" and port "8080".
// - A listen, server_name or root line without a value changes nothing.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "utility/CStr.h"
#include "utility/CUnixHelper.h"
#include "web_server_manager_impl/CLineReader.h"
#include "web_server_manager_impl/CNginxManager.h"

using utility::CStr;

namespace {

const char kProfile[] = "/nginx/nginx_profile";
const char kConfPathOption[] = "--conf-path=";
const char kDefaultMain[] = "/conf/nginx.conf";
// The longest line kept of the profile and of a configuration file.
const std::size_t kProfileLineMax = 511;
const std::size_t kConfLineMax = 1024;
// A server name holding none of these is no usable name.
const char* const kNameMarkers[] = {"www", ".com", ".cn", ".org", ".net", ".cc"};

bool begins_with(const std::string& line, const char* keyword) {
  return ::strncasecmp(line.c_str(), keyword, std::strlen(keyword)) == 0;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool has_name_marker(const std::string& name) {
  for (const char* marker : kNameMarkers) {
    if (contains(name, marker)) return true;
  }
  return false;
}

// A listen value: "port", "address:port" or "[v6 address]:port".
void take_listen(const std::string& value, ApacheVirtualHost& host) {
  if (value.find(':') == std::string::npos) {
    host.ip.clear();
    host.port = value;
    return;
  }
  const std::size_t close = value[0] == '[' ? value.find(']') : std::string::npos;
  if (close != std::string::npos) {
    host.ip = value.substr(0, close + 1);
    host.port = value.compare(close + 1, 1, ":") == 0 ? value.substr(close + 2) : std::string();
    return;
  }
  std::vector<std::string> pieces;
  CStr::ext_line(":", pieces, value);
  pieces.erase(std::remove(pieces.begin(), pieces.end(), std::string()), pieces.end());
  if (pieces.empty()) return;
  if (pieces.size() == 1) {
    host.ip.clear();
    host.port = pieces[0];
    return;
  }
  host.ip = pieces[0];
  host.port = pieces[1];
}

bool opens_block(const std::string& line) {
  return line == "server" || contains(line, "server {") || contains(line, "server{");
}

}  // namespace

std::string CNginxManager::main_config_file(const std::string& prefix) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string fallback = prefix.empty() ? std::string() : prefix + kDefaultMain;
  const std::string profile = utility::CUnixHelper::get_zelmor_path() + kProfile;
  struct stat info;
  if (::stat(profile.c_str(), &info) != 0) return fallback;
  CLineReader reader(profile, kProfileLineMax);
  if (!reader.is_open()) return std::string();
  const std::size_t option_size = sizeof kConfPathOption - 1;
  std::string line;
  while (reader.next(line)) {
    CStr::trim(line);
    if (line.compare(0, option_size, kConfPathOption) == 0) return line.substr(option_size);
  }
  // A profile without the option (written by a build that names no
  // configuration path) leaves the server at its compiled-in default,
  // which is the prefix's own conf/nginx.conf.
  return fallback;
}

int CNginxManager::get_all_save_vhost_files(const std::string& main,
                                            std::vector<std::string>& files) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  files.assign(1, main);
  CLineReader reader(main, kConfLineMax);
  if (!reader.is_open()) return 1;
  const std::size_t slash = main.rfind('/');
  const std::string base = slash == std::string::npos ? std::string(".") : main.substr(0, slash);
  // What `files` holds, for the duplicate test of plain include paths.
  std::unordered_set<std::string> known(files.begin(), files.end());
  std::string line;
  while (reader.next_counted(line)) {
    if (!begins_with(line, "include")) continue;
    std::string value = line.substr(7);
    CStr::trim(value);
    CStr::trim_byte(';', value);
    CStr::trim_byte('"', value);
    if (contains(value, "*")) {
      const std::size_t before = files.size();
      enum_wildcard_file(value, base, files);
      known.insert(files.begin() + before, files.end());
      continue;
    }
    std::string path = !value.empty() && value[0] == '/' ? value : base + "/" + value;
    if (known.insert(path).second) files.push_back(std::move(path));
  }
  return 0;
}

void CNginxManager::enum_wildcard_file(const std::string& value, const std::string& base,
                                       std::vector<std::string>& files) {
  namespace fs = boost::filesystem;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::size_t slash = value.rfind('/');
  const std::string part = slash == std::string::npos ? std::string() : value.substr(0, slash);
  const std::string dir = !value.empty() && value[0] == '/' ? part : base + "/" + part;
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  std::vector<std::string> found;
  try {
    // The iterator does not descend into directory links; the regular
    // file test follows file links.
    for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
      if (fs::is_regular_file(it->path())) found.push_back(it->path().string());
    }
  } catch (const std::exception& walk_error) {
    std::printf("%s\n", walk_error.what());
  }
  std::sort(found.begin(), found.end());
  for (std::string& path : found) files.push_back(std::move(path));
}

void CNginxManager::read_vhost_info(const std::string& file, const std::string& prefix,
                                    std::vector<ApacheVirtualHost>& out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CLineReader reader(file, kConfLineMax);
  std::vector<std::string> block;
  bool in_block = false;
  int depth = 0;
  std::string line;
  while (reader.next_counted(line)) {
    if (in_block) block.push_back(line);
    if (opens_block(line)) {
      if (line != "server") ++depth;
      block.push_back(line);
      in_block = true;
    } else if (!in_block) {
      continue;
    } else if (contains(line, "{")) {
      // A block opened and closed on the same line ("location = /x { ... }")
      // leaves the depth as it was; counting only its "{" would keep the
      // server block open and swallow every block after it.
      if (line.find('}', line.find('{')) == std::string::npos) ++depth;
      block.push_back(line);
    } else if (contains(line, "}") && --depth == 0) {
      out.emplace_back();
      resolve_one_vhost_info(block, prefix, out.back());
      block.clear();
      in_block = false;
    }
  }
  // A block still open at the end of the file is dropped.
}

void CNginxManager::resolve_one_vhost_info(const std::vector<std::string>& lines,
                                           const std::string& prefix, ApacheVirtualHost& host) {
  host = ApacheVirtualHost();
  std::string location;
  std::vector<std::string> words;
  for (const std::string& whole : lines) {
    std::string line = whole.substr(0, whole.find(';'));
    CStr::trim(line);
    words.clear();
    CStr::ext_line(words, line);
    const bool has_value = words.size() >= 2;
    if (begins_with(line, "listen")) {
      if (has_value) take_listen(words[1], host);
    } else if (begins_with(line, "server_name")) {
      if (!has_value) continue;
      host.server_name = has_name_marker(words[1]) ? words[1] : "*:" + host.port;
    } else {
      if (contains(line, "location") && has_value && words[1] != "=") location = words[1];
      if (!begins_with(line, "root") || !has_value) continue;
      std::string& root = host.document_root;
      root = words[1];
      if (root[0] != '/') root = prefix + (location == "/" ? "" : location) + "/" + words[1];
      if (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    }
  }
}

int CNginxManager::enum_nginx_vhost_infos(std::vector<ApacheVirtualHost>& out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string prefix = stored_prefix();
  // With no prefix and no profile there is no main file; the machine's
  // "/conf/nginx.conf" is never read in its place.
  const std::string main = main_config_file(prefix);
  if (main.empty()) return 1;
  std::vector<std::string> files;
  if (get_all_save_vhost_files(main, files) != 0) return 1;
  for (const std::string& file : files) {
    std::printf("vhost file: %s\n", file.c_str());
    read_vhost_info(file, prefix, out);
  }
  return 0;
}
