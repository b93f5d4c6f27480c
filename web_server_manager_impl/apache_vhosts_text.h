// Text rules of the Apache virtual host enumeration that need no manager:
// the values of configuration lines, listen ports, server name markers,
// the document root presence index and the resolution of relative roots.
#ifndef WEB_SERVER_MANAGER_IMPL_APACHE_VHOSTS_TEXT_H_
#define WEB_SERVER_MANAGER_IMPL_APACHE_VHOSTS_TEXT_H_

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "frame/ApacheVirtualHost.h"

namespace apache_vhosts {

// The text of `line` behind its first `keyword_length` bytes with blanks
// and double quotes trimmed ("" when the line is not longer).
std::string value_after(const std::string& line, std::size_t keyword_length);

// A DocumentRoot value as stored: value_after() less one trailing "\" or "/".
std::string root_value(const std::string& line, std::size_t keyword_length);

// The port text of a Listen value (blanks and quotes already trimmed).
// "80" and "0.0.0.0:80" give "80"; a bracketed address keeps its colons
// to itself ("[::]:80" and "[::1]:80" give "80", "[::1]" gives ""). A value
// with ":" that holds only one non-empty field (":80", "80:") gives that
// field, so a stray colon does not cost the port; none gives "".
std::string listen_port(const std::string& value);

// Splits the address of a <VirtualHost> line (the text behind
// "<virtualhost ", up to ">") into ip and port. "*:80>" gives "*" and
// "80", "[::1]:80>" gives "[::1]" and "80"; without an address separator
// ("*>", "[::1]>") both are left untouched. False when nothing was set.
bool split_vhost_address(const std::string& text, std::string& ip, std::string& port);

// Whether a server name looks like a real host name: it contains one of
// "www", ".com", ".cn", ".org", ".net", ".cc" (case-sensitive).
bool has_name_marker(const std::string& name);

// "name:80" becomes "name"; names holding "*:" or another port stay.
void drop_port_80(std::string& name);

// Rewrites a document root as it is reported: "\" becomes "/", and a
// relative root is taken against `conf_dir`, each leading "../" or "..\"
// removing one trailing component of it.
void resolve_root(std::string& root, const std::string& conf_dir);

// Reads the lines of one <VirtualHost> block (its opening and closing
// lines included) into `host`: the address of the opening line, the last
// DocumentRoot and the last ServerName. True when the block had both a
// DocumentRoot and a ServerName line; the server name is left as written.
bool parse_block(const std::vector<std::string>& lines, ApacheVirtualHost& host);

// The lines of one kind of a block, given the whole line.
void take_address(const std::string& line, ApacheVirtualHost& host);
void take_document_root(const std::string& line, ApacheVirtualHost& host);
void take_server_name(const std::string& line, ApacheVirtualHost& host);

// A server name without a host name marker becomes "*:" + the block's
// port (`default_port` when the block has none); then drop_port_80().
void normalise_server_name(ApacheVirtualHost& host, int default_port);

// ASCII lower case, as strcasecmp compares.
std::string lower_ascii(const std::string& text);

// Which document roots a vector of records already holds, ignoring ASCII
// case, so that the first record with a root wins in constant time per
// test. It follows appends to the vector it was built for: records added
// since the last test are indexed before the next test. The vector must
// only grow while the index is in use.
class CRootIndex {
 public:
  explicit CRootIndex(const std::vector<ApacheVirtualHost>& hosts);
  CRootIndex(const CRootIndex&) = delete;
  CRootIndex& operator=(const CRootIndex&) = delete;

  // True for an empty root or one that equals, ignoring case, the root of
  // a record in the vector.
  bool contains(const std::string& root);

 private:
  // Hashing and comparing ignoring ASCII case, as strcasecmp does.
  struct CaseHash {
    std::size_t operator()(const std::string& text) const;
  };
  struct CaseEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  const std::vector<ApacheVirtualHost>& hosts_;
  std::size_t indexed_ = 0;
  std::unordered_set<std::string, CaseHash, CaseEqual> roots_;
};

}  // namespace apache_vhosts

#endif  // WEB_SERVER_MANAGER_IMPL_APACHE_VHOSTS_TEXT_H_
