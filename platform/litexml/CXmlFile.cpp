/*
 * Reads an XML file as a regular file up to a byte limit, and replaces one atomically with mode
 * 0666 under CAtomicFile's kKeepTarget rule.
 */
#include "platform/litexml/CXmlFile.h"

#include "utility/CAtomicFile.h"
#include "utility/open_regular.h"

bool CXmlFile::read(const std::string& path, std::size_t limit, std::string& content) {
  return utility::read_regular(path, limit, content);
}

bool CXmlFile::replace(const std::string& path, const std::string& content) {
  return utility::CAtomicFile::replace(path, content, 0666,
                                       utility::CAtomicFile::ModeRule::kKeepTarget);
}
