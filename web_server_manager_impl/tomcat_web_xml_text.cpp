/*
 * Pure string edits of a web.xml text that add or take out one fixed filter block and leave every
 * other byte alone. filter_block builds the block with the document's own line ending.
 * insert_filter_block places it at the start of the line that holds the last closing tag.
 * remove_filter_block cuts out exactly one copy of a block built the same way, so a remove after
 * an insert gives the text back as long as its first line ending is unchanged.
 */
#include "web_server_manager_impl/tomcat_web_xml_text.h"

namespace tomcat {

namespace {

const char* const kBlockLines[] = {
    "  <filter>",
    "    <filter-name>koplafilter</filter-name>",
    "    <filter-class>com.kopla.tomcat</filter-class>",
    "  </filter>",
    "  <filter-mapping>",
    "    <filter-name>koplafilter</filter-name>",
    "    <url-pattern>/*</url-pattern>",
    "  </filter-mapping>",
};
const char kBlanks[] = " \t\r\n";

}  // namespace

std::string filter_block(const std::string& content) {
  std::string::size_type first_break = content.find('\n');
  bool crlf =
      first_break != std::string::npos && first_break > 0 && content[first_break - 1] == '\r';
  std::string block;
  for (const char* line : kBlockLines) block += std::string(line) + (crlf ? "\r\n" : "\n");
  return block;
}

bool insert_filter_block(const std::string& content, std::string& out) {
  std::string::size_type tag = content.rfind("</");
  if (tag == std::string::npos) return false;
  std::string::size_type end = content.find('>', tag);
  // A '<' between the last "</" and the next '>' means that "</" does not open a complete closing
  // tag, so the text is refused.
  if (end == std::string::npos || content.find('<', tag + 1) < end) return false;
  if (content.find_first_not_of(kBlanks, end + 1) != std::string::npos) return false;
  std::string::size_type line =
      tag == 0 ? std::string::npos : content.find_last_not_of(" \t", tag - 1);
  // Only blanks may sit between the previous newline and the tag. For "<a>\n  </a>\n" the tag is
  // at 6, the search from 5 stops at the newline at 3, and the block goes in at 4, before the
  // indent. "x</a>" is refused.
  if (line != std::string::npos && content[line] != '\n') return false;
  std::string::size_type at = line == std::string::npos ? 0 : line + 1;
  out = content.substr(0, at) + filter_block(content) + content.substr(at);
  return true;
}

bool remove_filter_block(const std::string& content, std::string& out) {
  std::string block = filter_block(content);
  std::string::size_type at = content.find(block);
  // A second match anywhere after the first one also refuses, so a block that was added twice is
  // never half-removed.
  if (at == std::string::npos || content.find(block, at + 1) != std::string::npos) return false;
  out = content.substr(0, at) + content.substr(at + block.size());
  return true;
}

}  // namespace tomcat
