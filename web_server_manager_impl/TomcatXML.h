// The Tomcat setup file of the install directory: a list of entries, each
// naming a kind of Tomcat-based server and how it could be found.
//
// One object per look-up; not thread-safe. Nothing throws: a setup file
// that does not load reads as no entries.
#ifndef WEB_SERVER_MANAGER_IMPL_TOMCATXML_H_
#define WEB_SERVER_MANAGER_IMPL_TOMCATXML_H_

#include <string>
#include <vector>

class IObj_GlobalConfig;

// One entry of the setup file, its attributes in this order.
struct TXinfo {
  std::string objname;
  std::string proname;
  std::string propara;
  std::string funtype;
  std::string break1;
};

class TomcatXML {
 public:
  TomcatXML();

  void setxmlpath(const std::string& path) { xml_path_ = path; }
  // Reads every "//tomcat_setup/case/info" entry, in document order;
  // reads nothing while no path is set. False when the file does not load.
  bool ReadInfo();
  const std::vector<TXinfo>& entries() const { return entries_; }
  // Walks the entries and returns the first Tomcat directory one of them
  // yields, storing that entry's server kind through `config`. No entry
  // yields a directory on this platform, so the result is "".
  std::string find_path(IObj_GlobalConfig* config);

  // The server kind of an objname ("Java" 0 ... "WebLogic" 4); -1 for
  // another name.
  static int kind_of(const std::string& objname);

 private:
  std::string found_path_;
  TXinfo current_;
  std::string xml_path_;
  std::vector<TXinfo> entries_;
};

#endif  // WEB_SERVER_MANAGER_IMPL_TOMCATXML_H_
