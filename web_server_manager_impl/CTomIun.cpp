/*
 * Edits Tomcat's conf/web.xml, the properties file and the lib jar, and reads virtual hosts from
 * conf/server.xml, reading the files anew for each operation. RW_WebXML loads web.xml, and
 * edit_web_xml counts our filter and mapping entries to check, add or remove them. Adding prefers
 * a text block placed by tomcat::insert_filter_block and falls back to the XML library; removal
 * undoes that block before deleting leftover entries by XPath. InitZelmorFilter checks, edits
 * web.xml, rewrites the properties file and copies the jar in that order, and UnInitZelmorFilter
 * reverses it. EnumVirtualHost walks Server, Connector, Host and Context elements into
 * ApacheVirtualHost records.
 */
#include "web_server_manager_impl/CTomIun.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "frame/host_objects.h"
#include "platform/litexml/litexml.h"
#include "utility/CAtomicFile.h"
#include "utility/open_regular.h"
#include "web_server_manager_impl/TomcatXML.h"
#include "web_server_manager_impl/tomcat_web_xml_text.h"

namespace {

const char kWebXml[] = "/conf/web.xml";
const char kServerXml[] = "/conf/server.xml";
// Rewritten by InitZelmorFilter with the CRLF lines of properties_text.
const char kProperties[] = "/conf/dll.properties.zelmor";
const char kTomcatJar[] = "/lib/koplafilter.jar";
// Looked for in the install directory and copied to kTomcatJar.
const char kSourceJar[] = "zelmor_tomcat_filter.jar";

const char kFilterName[] = "koplafilter";
const char kFilterClass[] = "com.kopla.tomcat";
const char kUrlPattern[] = "/*";
// Matching by local-name() finds the elements whatever XML namespace web.xml declares.
const char kFilterNames[] =
    "//*[local-name()='web-app']/*[local-name()='filter']/*[local-name()='filter-name']";
const char kMappingNames[] =
    "//*[local-name()='web-app']/*[local-name()='filter-mapping']/*[local-name()='filter-name']";

const char kServers[] = "//Server";
// Only connectors whose protocol is exactly HTTP/1.1 supply a port.
const char kHttpConnectors[] = "//Connector[@protocol='HTTP/1.1']";
const char kHosts[] = "//Engine/Host";
const char kContexts[] = "//Context";
// Compared with the kind from the global config; kind 2 sends hosts without a Context to kWatmRoot
// below their base.
const int kWatmServer = 2;
// Its backslashes become slashes in FormatPath, and the two "../" steps cut two components off the
// base: "/opt/t/webapps" gives "/opt/web/ROOT".
const char kWatmRoot[] = "..\\..\\web\\ROOT";

const mode_t kFileMode = 0644;
// web.xml files above the XML library's own limit are not read.
const std::size_t kMaxWebXml = 64 * 1024 * 1024;
const std::size_t kCopyBlock = 1024;

// Counts the elements of `xpath` whose text is our filter's name and, when
// `remove` is set, removes each one's parent from `root`.
int match_ours(IXmlElement* root, const char* xpath, bool remove) {
  // The list is selected once, before any removal, and each name matching kFilterName counts once.
  XmlPtr<IXmlNodeList> names(root->select_nodes(xpath));
  int found = 0;
  for (int i = 0; i < names->count(); ++i) {
    XmlPtr<IXmlElement> name(names->item(i));
    if (name->text() != kFilterName) continue;
    ++found;
    if (remove) {
      XmlPtr<IXmlElement> entry(name->parent());
      root->remove_child(entry.get());
    }
  }
  return found;
}

// Appends <parent><first>first_text</first><second>second_text</second>
// </parent> to `root`.
void append_entry(IXmlDocument* doc, IXmlElement* root, const char* parent, const char* first,
                  const char* first_text, const char* second, const char* second_text) {
  // Each child is created, given its text and appended before the entry joins root, so root never
  // receives a partial entry.
  XmlPtr<IXmlElement> entry(doc->create_element(parent));
  XmlPtr<IXmlElement> one(doc->create_element(first));
  one->set_text(first_text);
  entry->append_child(one.get());
  XmlPtr<IXmlElement> two(doc->create_element(second));
  two->set_text(second_text);
  entry->append_child(two.get());
  root->append_child(entry.get());
}

// Replaces web.xml with `content`, keeping its owner and mode.
bool write_web_xml(const std::string& path, const std::string& content) {
  return utility::CAtomicFile::replace(path, content, kFileMode,
                                       utility::CAtomicFile::ModeRule::kKeepTarget);
}

// Adds the entries as a block of lines, so that a later removal gives the
// file back byte for byte; through the XML library when the file does not
// end in a way the block can go before.
bool add_entries(IXmlDocument* doc, IXmlElement* root, const std::string& path) {
  std::string content;
  std::string edited;
  // Either failure, an unreadable or oversized file or no place for the block, takes the XML route
  // below.
  if (utility::read_regular(path, kMaxWebXml, content) &&
      tomcat::insert_filter_block(content, edited)) {
    return write_web_xml(path, edited);
  }
  append_entry(doc, root, "filter", "filter-name", kFilterName, "filter-class", kFilterClass);
  append_entry(doc, root, "filter-mapping", "filter-name", kFilterName, "url-pattern", kUrlPattern);
  // Success means save returned more than zero; this route writes the whole reparsed document.
  return doc->save(path) > 0;
}

// Takes out the block add_entries wrote when it is there as written, then
// whatever entries of ours are left through the XML library.
bool remove_entries(IXmlDocument* doc, const std::string& path) {
  std::string content;
  std::string edited;
  if (utility::read_regular(path, kMaxWebXml, content) &&
      tomcat::remove_filter_block(content, edited)) {
    // The document is reloaded after the text edit, so the check below sees the file as written,
    // not the earlier in-memory tree.
    if (!write_web_xml(path, edited) || !doc->load(path)) return false;
    XmlPtr<IXmlElement> root(doc->root());
    // Any entry of ours still left, e.g. one added by hand, falls through to the XML removal on
    // the reloaded tree.
    if (match_ours(root.get(), kFilterNames, false) == 0 &&
        match_ours(root.get(), kMappingNames, false) == 0) {
      return true;
    }
  }
  XmlPtr<IXmlElement> root(doc->root());
  // Mappings go only when at least one filter went; edit_web_xml has already refused a mapping
  // with no filter.
  if (match_ours(root.get(), kFilterNames, true) != 0) {
    match_ours(root.get(), kMappingNames, true);
  }
  return doc->save(path) > 0;
}

bool edit_web_xml(IXmlDocument* doc, const std::string& path, RWXMLTYPE mode) {
  XmlPtr<IXmlElement> root(doc->root());
  int filters = match_ours(root.get(), kFilterNames, false);
  int mappings = match_ours(root.get(), kMappingNames, false);
  switch (mode) {
    case kWebXmlCheck:
      // Two filters and one mapping, say, is not an install.
      return filters == 1 && mappings == 1;
    case kWebXmlAdd:
      // Any existing entry, even a lone mapping, refuses the add, so no second copy is written.
      if (filters != 0 || mappings != 0) return false;
      return add_entries(doc, root.get(), path);
    case kWebXmlRemove:
      // Nothing of ours is already the wanted state; the file is not written.
      if (filters == 0 && mappings == 0) return true;
      // A mapping without a filter is left in place and reported as a failure.
      if (filters == 0) return false;
      return remove_entries(doc, path);
  }
  // Reached only for a value outside the three modes.
  return false;
}

std::string properties_text(const std::string& install_dir) {
  // Each value is escaped with ToCplusplusString before _MakeLine. E.g. install dir "/opt/z" gives
  // "zelmor_directory_bit64=/opt/z/X64\r\n"; a value "C:\a" would become "C\:\\a".
  const std::pair<const char*, std::string> lines[] = {
      {"zelmor_directory_bit32", install_dir},
      {"zelmor_directory_bit64", install_dir + "/X64"},
      {"zelmor_tomcat_filter_32", install_dir + "/zelmor_tomcat_filter.dll"},
      {"zelmor_tomcat_native_32", install_dir + "/zelmor_tomcat_native.dll"},
      {"zelmor_tomcat_filter_64", install_dir + "/x64/zelmor_tomcat_filter.dll"},
      {"zelmor_tomcat_native_64", install_dir + "/x64/zelmor_tomcat_native.dll"},
  };
  std::string text;
  for (const auto& line : lines) {
    text += CTomIun::_MakeLine(line.first, CTomIun::ToCplusplusString(line.second.c_str()).c_str());
  }
  return text;
}

// One Host's document root when server.xml has no Context.
std::string host_root(const std::string& base, int kind) {
  return kind == kWatmServer ? CTomIun::FormatPath(base, kWatmRoot) : base;
}

void add_host(std::vector<ApacheVirtualHost>& hosts, const std::string& name,
              const std::string& port, const std::string& root) {
  // The address field is always "*"; the name goes through FormatHost with the port.
  hosts.push_back({"*", port, CTomIun::FormatHost(name, port), root});
}

void enum_hosts(IXmlElement* root, const std::string& tomcat_dir, int kind,
                std::vector<ApacheVirtualHost>& hosts) {
  // port lives across servers, so a Server with no HTTP/1.1 connector reuses the previous Server's
  // port, or "" for the first.
  std::string port;
  XmlPtr<IXmlNodeList> servers(root->select_nodes(kServers));
  for (int s = 0; s < servers->count(); ++s) {
    XmlPtr<IXmlElement> server(servers->item(s));
    XmlPtr<IXmlNodeList> connectors(server->select_nodes(kHttpConnectors));
    for (int c = 0; c < connectors->count(); ++c) {
      // Each connector overwrites port, so only the last one counts.
      port = XmlPtr<IXmlElement>(connectors->item(c))->attribute("port");
    }
    XmlPtr<IXmlNodeList> host_nodes(server->select_nodes(kHosts));
    for (int h = 0; h < host_nodes->count(); ++h) {
      XmlPtr<IXmlElement> host(host_nodes->item(h));
      std::string base = tomcat_dir;
      std::string app_base = host->attribute("appBase");
      // An appBase of three characters or fewer is ignored and the Tomcat directory is used. A
      // longer one with a colon at index 1, e.g. "C:\web", replaces the base; otherwise it is
      // appended after a backslash: "/opt/t" and "webapps" give "/opt/t\webapps".
      if (app_base.size() > 3) base = app_base[1] == ':' ? app_base : base + "\\" + app_base;
      std::string name = host->attribute("name");
      XmlPtr<IXmlNodeList> contexts(host->select_nodes(kContexts));
      // A Host without a Context gets one record from host_root; otherwise it gets one record per
      // Context.
      if (contexts->count() == 0) add_host(hosts, name, port, host_root(base, kind));
      for (int i = 0; i < contexts->count(); ++i) {
        std::string doc_base = XmlPtr<IXmlElement>(contexts->item(i))->attribute("docBase");
        // An empty or absolute docBase makes FormatPath return "", so that record's root is empty.
        add_host(hosts, name, port, CTomIun::FormatPath(base, doc_base));
      }
    }
  }
}

}  // namespace

bool CTomIun::is_tomcat_filter_install(std::string tomcat_dir) {
  return RW_WebXML(tomcat_dir + kWebXml, kWebXmlCheck);
}

bool CTomIun::install_tomcat_filter(std::string tomcat_dir) {
  return RW_WebXML(tomcat_dir + kWebXml, kWebXmlAdd);
}

bool CTomIun::unstall_tomcat_filter(std::string tomcat_dir) {
  return RW_WebXML(tomcat_dir + kWebXml, kWebXmlRemove);
}

bool CTomIun::RW_WebXML(std::string path, RWXMLTYPE mode) {
  // exist only tests that the file opens for reading.
  if (!exist(path.c_str())) return false;
  XmlPtr<IXmlDocument> doc(newXmlDocument());
  if (!doc) return false;
  try {
    // Exceptions from the library while loading or editing become false.
    if (!doc->load(path)) return false;
    return edit_web_xml(doc.get(), path, mode);
  } catch (const CLiteXmlException&) {
    return false;
  }
}

bool CTomIun::InitZelmorFilter(std::string tomcat_dir, std::string install_dir) {
  // Already installed returns true without refreshing the properties file or the jar.
  if (is_tomcat_filter_install(tomcat_dir)) return true;
  // Without the jar the filter named in web.xml would stop every web
  // application from starting; leave Tomcat as it is.
  std::string jar = install_dir + "/" + kSourceJar;
  if (!exist(jar.c_str())) return false;
  if (!install_tomcat_filter(tomcat_dir)) return false;
  // Neither the replace nor the cpfile result is checked, so true means the web.xml edit
  // succeeded.
  std::string properties = tomcat_dir + kProperties;
  ::unlink(properties.c_str());
  utility::CAtomicFile::replace(properties, properties_text(install_dir), kFileMode,
                                utility::CAtomicFile::ModeRule::kUmask);
  cpfile(jar.c_str(), (tomcat_dir + kTomcatJar).c_str());
  return true;
}

bool CTomIun::UnInitZelmorFilter(std::string tomcat_dir) {
  if (!is_tomcat_filter_install(tomcat_dir)) return true;
  // Files are unlinked only after web.xml is edited, so a failed edit leaves the jar that the
  // remaining filter entry names.
  if (!unstall_tomcat_filter(tomcat_dir)) return false;
  ::unlink((tomcat_dir + kProperties).c_str());
  ::unlink((tomcat_dir + kTomcatJar).c_str());
  return true;
}

void CTomIun::EnumVirtualHost(IObj_GlobalConfig* config, std::string tomcat_dir,
                              std::vector<ApacheVirtualHost>& hosts) {
  int kind = 0;
  // A null config or a failed lookup gives kind 0, so hosts without a Context use their base
  // itself.
  if (config == nullptr || !config->get_tomcat_kind(kind)) kind = 0;
  XmlPtr<IXmlDocument> doc(newXmlDocument());
  if (!doc) return;
  // Records collect in a local vector and are appended only after a full walk, so an exception
  // partway leaves hosts unchanged.
  std::vector<ApacheVirtualHost> found;
  try {
    if (!doc->load(tomcat_dir + kServerXml)) return;
    XmlPtr<IXmlElement> root(doc->root());
    enum_hosts(root.get(), tomcat_dir, kind, found);
  } catch (const CLiteXmlException&) {
    return;
  }
  hosts.insert(hosts.end(), found.begin(), found.end());
}

std::string CTomIun::find_tomcat_install_path(IObj_GlobalConfig* config, std::string install_dir) {
  TomcatXML setup;
  setup.setxmlpath(install_dir + "/default/zelmor_tomcat_setup.xml");
  setup.ReadInfo();
  return setup.find_path(config);
}

// Backslashes become slashes first. Each "../" anywhere counts as one step, and the text after the
// last one is kept. E.g. base "/opt/t/webapps" and "..\app" give "/opt/t/app".
std::string CTomIun::FormatPath(std::string base, std::string relative) {
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  // An absolute relative returns "" rather than itself.
  if (relative.empty() || relative[0] == '/') return "";
  const std::string up = "../";
  int steps = 0;
  std::string::size_type kept = 0;
  for (std::string::size_type at = relative.find(up); at != std::string::npos;
       at = relative.find(up, at + up.size())) {
    ++steps;
    kept = at + up.size();
  }
  for (int i = 0; i < steps; ++i) {
    std::string::size_type cut = base.rfind('/');
    // Stops once base has no slash, so steps beyond the top are ignored.
    if (cut == std::string::npos) break;
    base.erase(cut);
  }
  return base + "/" + relative.substr(kept);
}

std::string CTomIun::FormatHost(std::string name, std::string port) {
  std::string lower;
  // Only ASCII letters are lowered, for the comparison; a name that is not loopback is returned
  // unchanged.
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // E.g. "LocalHost" with port "8080" gives "*:8080".
  if (lower == "127.0.0.1" || lower == "localhost") return "*:" + port;
  return name;
}

bool CTomIun::exist(const char* path) { return std::ifstream(path).is_open(); }

void CTomIun::cpfile(const char* from, const char* to) {
  std::ifstream in(from, std::ios::binary);
  if (!in.is_open()) return;
  utility::CAtomicFile out(to);
  // Only commit publishes the copy, so any return after begin, on a write or read error, skips it.
  if (!out.begin(kFileMode, utility::CAtomicFile::ModeRule::kUmask)) return;
  char block[kCopyBlock];
  // The last short block fails the read, but gcount still gives its size, so the tail is written;
  // the loop ends when a read yields nothing.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    if (!out.write(block, static_cast<std::size_t>(in.gcount()))) return;
  }
  // bad marks a read error, while a normal end of file sets only eof and fail.
  if (in.bad()) return;
  out.commit();
}

std::string CTomIun::_MakeLine(const char* name, const char* value) {
  // Every property line ends in CRLF.
  return std::string(name) + "=" + value + "\r\n";
}

std::string CTomIun::ToCplusplusString(const char* text) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    // E.g. "C:\a" becomes "C\:\\a".
    if (*c == ':' || *c == '\\') out += '\\';
    out += *c;
  }
  return out;
}
