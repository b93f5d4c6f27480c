// Text edits of web.xml that keep every other byte of the file: the XML
// library rewrites start tags on one line, so an uninstall through it would
// not give the administrator's file back as it was. These pure functions
// place the filter entries as one block of lines before the closing tag of
// the root element and take exactly that block out again.
#ifndef WEB_SERVER_MANAGER_IMPL_TOMCAT_WEB_XML_TEXT_H_
#define WEB_SERVER_MANAGER_IMPL_TOMCAT_WEB_XML_TEXT_H_

#include <string>

namespace tomcat {

// The filter and mapping entries as lines indented by two blanks, each
// line ended as `content`'s first line is ("\r\n" or "\n").
std::string filter_block(const std::string& content);

// `content` with the block inserted at the start of the line holding the
// root's closing tag. False when the document does not end with a closing
// tag on a line of its own followed only by blanks.
bool insert_filter_block(const std::string& content, std::string& out);

// `content` without the block; false when it does not hold the block
// exactly once.
bool remove_filter_block(const std::string& content, std::string& out);

}  // namespace tomcat

#endif  // WEB_SERVER_MANAGER_IMPL_TOMCAT_WEB_XML_TEXT_H_
