// The site scan settings file: an XML document whose "webscan" element
// holds "scan_path", one "path" element per site directory with the
// attributes "name" (the directory) and "type" (a decimal number).
//
// Stateless; calls on one file from several threads must be serialised by
// the caller (a write replaces the file atomically, so a reader sees the
// old or the new list, never a mix).
#ifndef WEB_SERVER_MANAGER_RPC_SITESCANFILE_H_
#define WEB_SERVER_MANAGER_RPC_SITESCANFILE_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rpc {

enum class SitesWrite {
  kWritten,  // the file holds exactly the given list
  kNoFile,   // the file does not load or has no "webscan" element; untouched
  kFailed,   // the list could not be written; the file is as it was
};

// Replaces the list of `file` with `dirs` (directory -> type text), in map
// order.
SitesWrite write_site_dirs(const std::string& file, const std::map<std::string, std::string>& dirs);

// The directories listed in `file` with their types, in document order.
// Empty when the file does not load; an XML failure ends the list early.
std::vector<std::pair<std::string, unsigned int>> read_site_dirs(const std::string& file);

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_SITESCANFILE_H_
