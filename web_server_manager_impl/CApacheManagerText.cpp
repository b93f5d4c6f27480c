// The text tests of the Apache manager: joining paths and recognising the
// configuration lines it reads.
#include <strings.h>

#include "web_server_manager_impl/CApacheManager.h"

namespace {

// Whether `line` begins with `keyword` (lower case), ignoring case.
bool begins_with(const std::string& line, const char* keyword, std::size_t length) {
  return line.size() >= length && ::strncasecmp(line.c_str(), keyword, length) == 0;
}

}  // namespace

std::string CApacheManager::build_path(const std::string& first, const std::string& second) {
  if (!first.empty() && first.back() == '/') return first + second;
  return first + "/" + second;
}

bool CApacheManager::is_vhost_conf_begin(const std::string& line) {
  return begins_with(line, "<virtualhost ", 13);
}

bool CApacheManager::is_vhost_conf_end(const std::string& line) {
  return begins_with(line, "</virtualhost>", 14);
}

bool CApacheManager::is_vhost_document(const std::string& line) {
  return begins_with(line, "documentroot ", 13);
}

bool CApacheManager::is_vhost_server_name(const std::string& line) {
  return begins_with(line, "servername ", 11);
}

bool CApacheManager::is_vhost_listen(const std::string& line) {
  return begins_with(line, "listen ", 7);
}

bool CApacheManager::has_wildcard(const std::string& text) {
  return text.find('*') != std::string::npos;
}

bool CApacheManager::has_dir(const std::string& text) {
  return !text.empty() && text.back() == '/';
}
