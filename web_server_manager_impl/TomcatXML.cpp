/*
 * Loads the setup entries from the XML file at xml_path_ and walks them looking for a server
 * directory. setxmlpath and ReadInfo must come before find_path, which reads entries_, keeps the
 * entry under test in current_ and keeps the directory it got in found_path_.
 */
#include "web_server_manager_impl/TomcatXML.h"

#include "frame/host_objects.h"
#include "platform/litexml/litexml.h"

namespace {

// Marks "no path set": ReadInfo returns false without loading anything while xml_path_ still
// equals it.
const char kNoPath[] = "NULL";
const char kEntries[] = "//tomcat_setup/case/info";
const char* const kKinds[] = {"Java", "BitNamiServer", "WatmServer", "TomcatServer", "WebLogic"};

// The directory an entry points to. No look-up turns an entry into a
// directory on this platform.
std::string directory_of(const TXinfo&) { return ""; }

}  // namespace

TomcatXML::TomcatXML() : xml_path_(kNoPath) {}

bool TomcatXML::ReadInfo() {
  // Cleared first so that any early false return leaves no entries from an earlier read.
  entries_.clear();
  if (xml_path_ == kNoPath) return false;
  XmlPtr<IXmlDocument> doc(newXmlDocument());
  if (!doc) return false;
  try {
    if (!doc->load(xml_path_)) return false;
    XmlPtr<IXmlElement> root(doc->root());
    XmlPtr<IXmlNodeList> found(root->select_nodes(kEntries));
    for (int i = 0; i < found->count(); ++i) {
      XmlPtr<IXmlElement> info(found->item(i));
      entries_.push_back({info->attribute("objname"), info->attribute("proname"),
                          info->attribute("propara"), info->attribute("funtype"),
                          info->attribute("break1")});
    }
  } catch (const CLiteXmlException&) {
    // A parse error partway through drops the entries already pushed, so a read keeps either every
    // entry or none.
    entries_.clear();
    return false;
  }
  return true;
}

std::string TomcatXML::find_path(IObj_GlobalConfig* config) {
  found_path_.clear();
  for (const TXinfo& entry : entries_) {
    current_ = entry;
    found_path_ = directory_of(entry);
    // An entry that yields no directory is skipped and the next one is tried.
    if (found_path_.empty()) continue;
    int kind = kind_of(entry.objname);
    // The kind is stored only for a known objname, and only for the first entry that yielded a
    // directory.
    if (config != nullptr && kind >= 0) config->set_tomcat_kind(kind);
    break;
  }
  return found_path_;
}

int TomcatXML::kind_of(const std::string& objname) {
  for (int kind = 0; kind < static_cast<int>(sizeof kKinds / sizeof kKinds[0]); ++kind) {
    if (objname == kKinds[kind]) return kind;
  }
  return -1;
}
