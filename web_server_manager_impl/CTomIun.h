// The Tomcat side of the filter: its entries in conf/web.xml, the
// properties file that points the filter at the agent's native libraries,
// the filter jar in Tomcat's lib directory, and the virtual hosts of
// conf/server.xml.
//
// No state: every operation reads and writes Tomcat's files afresh. Nothing
// orders concurrent edits of one web.xml (the last save wins); web.xml is
// replaced atomically, so a reader never sees half a file. Nothing throws:
// XML failures become a false result or an unchanged list.
#ifndef WEB_SERVER_MANAGER_IMPL_CTOMIUN_H_
#define WEB_SERVER_MANAGER_IMPL_CTOMIUN_H_

#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"

class IObj_GlobalConfig;

// The mode of CTomIun::RW_WebXML.
enum RWXMLTYPE { kWebXmlCheck = 0, kWebXmlAdd = 1, kWebXmlRemove = 2 };

class CTomIun {
 public:
  // True when web.xml holds exactly one filter and one mapping of ours.
  static bool is_tomcat_filter_install(std::string tomcat_dir);
  static bool install_tomcat_filter(std::string tomcat_dir);
  static bool unstall_tomcat_filter(std::string tomcat_dir);
  // Check, add or remove the filter entries of web.xml at `path`. Add
  // appends both entries only when neither exists; remove takes out every
  // entry of ours, but mappings only when a filter of ours was there too.
  // The file is written only when something changed.
  static bool RW_WebXML(std::string path, RWXMLTYPE mode);

  // Installs the filter (web.xml, properties file, jar). True when it is
  // installed afterwards. False, with nothing changed, when the jar to copy
  // is missing from `install_dir` or web.xml cannot be edited.
  static bool InitZelmorFilter(std::string tomcat_dir, std::string install_dir);
  // Removes the entries, the properties file and the jar; true when the
  // filter was not installed or is removed.
  static bool UnInitZelmorFilter(std::string tomcat_dir);

  // Appends one record per Host (and per Context) of conf/server.xml;
  // `config` may be null (kind 0). `hosts` is unchanged when the file does
  // not load.
  static void EnumVirtualHost(IObj_GlobalConfig* config, std::string tomcat_dir,
                              std::vector<ApacheVirtualHost>& hosts);
  // The Tomcat directory found from the setup file; "" when none.
  static std::string find_tomcat_install_path(IObj_GlobalConfig* config, std::string install_dir);

  // `relative` resolved against `base`, leading "../" steps removing
  // components of base; "" for an empty or absolute `relative`.
  static std::string FormatPath(std::string base, std::string relative);
  // "*:" + port for a loopback name, else the name.
  static std::string FormatHost(std::string name, std::string port);
  static bool exist(const char* path);
  // Copies `from` over `to`; does nothing when `from` cannot be opened.
  static void cpfile(const char* from, const char* to);
  static std::string _MakeLine(const char* name, const char* value);
  // Backslash before every colon and backslash.
  static std::string ToCplusplusString(const char* text);
};

#endif  // WEB_SERVER_MANAGER_IMPL_CTOMIUN_H_
