/*
 * Text helpers for virtual host enumeration. parse_block hands each line of one <VirtualHost>
 * block to take_address, take_document_root or take_server_name, which cut out values with
 * value_after and split_vhost_address. normalise_server_name and resolve_root then rewrite the
 * record. CRootIndex tests new roots against the records already kept and indexes them lazily as
 * the caller's vector grows.
 */
#include "web_server_manager_impl/apache_vhosts_text.h"

#include "utility/CStr.h"
#include "web_server_manager_impl/CApacheManager.h"

using utility::CStr;

namespace apache_vhosts {

std::string value_after(const std::string& line, std::size_t keyword_length) {
  // A line no longer than the keyword has no value.
  if (line.size() <= keyword_length) return std::string();
  std::string value = line.substr(keyword_length);
  CStr::trim(value);
  CStr::trim_byte('"', value);
  return value;
}

std::string root_value(const std::string& line, std::size_t keyword_length) {
  std::string root = value_after(line, keyword_length);
  // Only one trailing separator is removed: "/var/www/" gives "/var/www".
  if (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  return root;
}

std::string listen_port(const std::string& value) {
  if (!value.empty() && value[0] == '[') {
    const std::size_t close = value.find(']');
    if (close != std::string::npos) {
      // "[::]:80" gives "80" by skipping "]:"; "[::1]" or "[::1]x" gives "".
      if (close + 1 < value.size() && value[close + 1] == ':') return value.substr(close + 2);
      return std::string();
    }
  }
  // A value without a colon is the port itself.
  if (value.find(':') == std::string::npos) return value;
  std::vector<std::string> pieces;
  CStr::ext_line(":", pieces, value);
  std::vector<std::string> fields;
  for (const std::string& piece : pieces) {
    if (!piece.empty()) fields.push_back(piece);
  }
  if (fields.size() >= 2) return fields[1];
  // ":80" or "80:": the one field there is must be the port.
  if (fields.size() == 1) return fields[0];
  return std::string();
}

bool split_vhost_address(const std::string& text, std::string& ip, std::string& port) {
  // The separator is the first ":" behind the address; a bracketed IPv6
  // address has colons of its own.
  std::size_t search_from = 0;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close != std::string::npos) search_from = close + 1;
  }
  const std::size_t colon = text.find(':', search_from);
  if (colon == std::string::npos || text.find('>') == std::string::npos) return false;
  // For "[::1]:80>", search_from and colon are both 5; a colon further on means the port does not
  // follow the bracket directly.
  if (search_from > 0 && colon != search_from) return false;  // "[::1] x:y>"
  ip = text.substr(0, colon);
  const std::size_t end = text.find('>', colon + 1);
  // "*:80>" gives port "80"; when no ">" follows the colon, the port runs to the end of the text.
  port = text.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
  return true;
}

bool has_name_marker(const std::string& name) {
  static const char* const kMarkers[] = {"www", ".com", ".cn", ".org", ".net", ".cc"};
  for (const char* marker : kMarkers) {
    if (name.find(marker) != std::string::npos) return true;
  }
  return false;
}

void drop_port_80(std::string& name) {
  // Wildcard names such as "*:80" keep their port.
  if (name.find("*:") != std::string::npos) return;
  const std::size_t colon = name.find(':');
  // The text after the first colon must be exactly "80": "a.com:80" becomes "a.com", while
  // "a.com:8080" stays as it is.
  if (colon != std::string::npos && name.compare(colon + 1, std::string::npos, "80") == 0) {
    name.erase(colon);
  }
}

bool parse_block(const std::vector<std::string>& lines, ApacheVirtualHost& host) {
  bool has_root = false;
  bool has_name = false;
  // Later lines overwrite earlier ones, so the last DocumentRoot and the last ServerName win.
  for (const std::string& line : lines) {
    if (CApacheManager::is_vhost_conf_begin(line)) {
      take_address(line, host);
    } else if (CApacheManager::is_vhost_document(line)) {
      has_root = true;
      take_document_root(line, host);
    } else if (CApacheManager::is_vhost_server_name(line)) {
      has_name = true;
      take_server_name(line, host);
    }
  }
  return has_root && has_name;
}

void take_address(const std::string& line, ApacheVirtualHost& host) {
  // Each keyword length includes the trailing blank.
  const std::size_t keyword = 13;  // "<virtualhost "
  split_vhost_address(line.size() > keyword ? line.substr(keyword) : std::string(), host.ip,
                      host.port);
}

void take_document_root(const std::string& line, ApacheVirtualHost& host) {
  host.document_root = root_value(line, 13);  // "documentroot "
}

void take_server_name(const std::string& line, ApacheVirtualHost& host) {
  host.server_name = value_after(line, 11);  // "servername "
}

void normalise_server_name(ApacheVirtualHost& host, int default_port) {
  if (!has_name_marker(host.server_name)) {
    // "localhost" in a block on port 8080 becomes "*:8080"; with no port and a default of 80 it
    // becomes "*:80", which drop_port_80 then leaves alone.
    host.server_name = "*:" + (host.port.empty() ? std::to_string(default_port) : host.port);
  }
  drop_port_80(host.server_name);
}

void resolve_root(std::string& root, const std::string& conf_dir) {
  CStr::string_replace(root, "\\", "/");
  // Absolute and empty roots need no further change.
  if (root.empty() || root[0] == '/') return;
  std::size_t behind = 0;
  int ups = 0;
  for (;;) {
    std::size_t found = root.find("..\\", behind);
    if (found == std::string::npos) found = root.find("../", behind);
    if (found == std::string::npos) break;
    ++ups;
    behind = found + 3;
  }
  std::string dir = conf_dir;
  // "../htdocs" against "/etc/httpd/conf" climbs once, giving dir "/etc/httpd" and root
  // "/etc/httpd/htdocs"; the climb stops when dir runs out of slashes.
  for (int i = 0; i < ups; ++i) {
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos) break;
    dir.erase(slash);
  }
  root = dir + "/" + root.substr(behind);
}

namespace {

char lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string lower_ascii(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = lower_byte(c);
  return lower;
}

std::size_t CRootIndex::CaseHash::operator()(const std::string& text) const {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : text) {
    // Bytes are lowered before hashing so that strings equal under CaseEqual hash alike, which the
    // unordered set requires.
    hash ^= static_cast<unsigned char>(lower_byte(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool CRootIndex::CaseEqual::operator()(const std::string& a, const std::string& b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_byte(a[i]) != lower_byte(b[i])) return false;
  }
  return true;
}

CRootIndex::CRootIndex(const std::vector<ApacheVirtualHost>& hosts) : hosts_(hosts) {}

bool CRootIndex::contains(const std::string& root) {
  // An empty root always reports as present, so it is never taken as new.
  if (root.empty()) return true;
  // Reserving buckets for the vector's capacity ahead of time avoids rehashing while records are
  // indexed.
  if (roots_.bucket_count() < hosts_.capacity()) roots_.reserve(hosts_.capacity());
  // Only records appended since the last call are inserted; a root already present, ignoring case,
  // is not stored again.
  for (; indexed_ < hosts_.size(); ++indexed_) roots_.insert(hosts_[indexed_].document_root);
  return roots_.count(root) != 0;
}

}  // namespace apache_vhosts
