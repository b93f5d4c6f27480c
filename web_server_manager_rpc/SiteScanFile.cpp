/*
 * Reads and rewrites the list of site directories in the scan settings document through the
 * litexml DOM. The writer loads the document, swaps its scan_path element for a fresh one built
 * from the map, and saves only after the whole tree is built. The reader collects each path
 * element's name and numeric type. Both load a fresh document per call and share no state.
 */
#include "web_server_manager_rpc/SiteScanFile.h"

#include "platform/litexml/litexml.h"
#include "utility/CStr.h"

namespace rpc {

namespace {

const char kWebscanXPath[] = "//webscan";
const char kScanPathXPath[] = "//scan_path";
const char kPathsXPath[] = "//scan_path/path";
const char kScanPath[] = "scan_path";
const char kPath[] = "path";
const char kName[] = "name";
const char kType[] = "type";

}  // namespace

SitesWrite write_site_dirs(const std::string& file,
                           const std::map<std::string, std::string>& dirs) {
  XmlPtr<IXmlDocument> doc(newXmlDocument());
  if (!doc || !doc->load(file)) return SitesWrite::kNoFile;
  try {
    XmlPtr<IXmlElement> root(doc->root());
    XmlPtr<IXmlElement> webscan(root->select_node(kWebscanXPath));
    if (!webscan) return SitesWrite::kNoFile;
    XmlPtr<IXmlElement> old_list(root->select_node(kScanPathXPath));
    if (old_list) webscan->remove_child(old_list.get());
    XmlPtr<IXmlElement> list(doc->create_element(kScanPath));
    webscan->append_child(list.get());
    for (const auto& dir : dirs) {
      XmlPtr<IXmlElement> path(doc->create_element(kPath));
      path->set_attribute(kName, dir.first);
      path->set_attribute(kType, dir.second);
      list->append_child(path.get());
    }
  } catch (const CLiteXmlException&) {
    return SitesWrite::kFailed;  // nothing saved yet
  }
  // Only a positive result from save counts as written; zero or a negative value answers kFailed.
  return doc->save(file) > 0 ? SitesWrite::kWritten : SitesWrite::kFailed;
}

// Returns pairs instead of a map, so document order and any repeated names in the file come back
// as they are; the writer's map sorts by path and holds one type per path.
std::vector<std::pair<std::string, unsigned int>> read_site_dirs(const std::string& file) {
  std::vector<std::pair<std::string, unsigned int>> dirs;
  XmlPtr<IXmlDocument> doc(newXmlDocument());
  if (!doc || !doc->load(file)) return dirs;
  try {
    XmlPtr<IXmlElement> root(doc->root());
    XmlPtr<IXmlNodeList> paths(root->select_nodes(kPathsXPath));
    for (int i = 0; i < paths->count(); ++i) {
      XmlPtr<IXmlElement> path(paths->item(i));
      std::string name = path->attribute(kName);
      long type = utility::CStr::atol(path->attribute(kType));
      dirs.emplace_back(name, static_cast<unsigned int>(type));
    }
  } catch (const CLiteXmlException&) {
    // what was read so far stands
  }
  return dirs;
}

}  // namespace rpc
