// The Tomcat manager: where Tomcat lives (a directory stored in the global
// settings), the agent's filter in its web.xml with the properties file and
// jar beside it, and its virtual hosts.
//
// Thread safety: one mutex serialises every operation, so two install or
// uninstall requests arriving on different RPC threads never interleave
// their web.xml edits.
//
// Without the global settings object (init could not find it) there is no
// stored directory: install fails, uninstall and the listing do nothing.
#ifndef WEB_SERVER_MANAGER_IMPL_CTOMCATMANAGER_H_
#define WEB_SERVER_MANAGER_IMPL_CTOMCATMANAGER_H_

#include <mutex>
#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"

class IObj_GlobalConfig;

class CTomcatManager {
 public:
  static CTomcatManager& instance();

  // Looks up "obj.m.global.config"; always 0 (a failed look-up is logged).
  int init(void* argument);
  void release();

  std::string get_zelmor_install_path();
  // The Tomcat directory the setup file leads to; "" on this platform.
  std::string find_tomcat_install_path(IObj_GlobalConfig* config);
  // The stored directory; when none, the one found, which is then stored.
  std::string get_tomcat_install_path();
  // Stores `dir`: 0 done, -1 not stored.
  int save_tomcat_info(const char* dir);
  bool is_tomcat_filter_install();
  // 0 installed, 9 no directory, no product files or web.xml not edited.
  int install_tomcat_plugin();
  // 0 removed or nothing to remove, 9 web.xml not edited.
  int uninstall_tomcat_plugin();
  // Appends the hosts of server.xml; always 0.
  int enum_tomcat_vhost_infos(std::vector<ApacheVirtualHost>& hosts);
  std::string get_tomcat_version();
  // Acts on nothing; always 8.
  int set_tomcat_status(const int& status);
  // Acts on nothing; always 24.
  int restart_tomcat();

 private:
  CTomcatManager() = default;
  ~CTomcatManager();
  CTomcatManager(const CTomcatManager&) = delete;
  CTomcatManager& operator=(const CTomcatManager&) = delete;

  // The stored directory; "" when none or without the settings object.
  std::string stored_path();
  std::string install_path_locked();

  IObj_GlobalConfig* global_config_ = nullptr;  // owned clone; null until found
  std::recursive_mutex mutex_;
};

#endif  // WEB_SERVER_MANAGER_IMPL_CTOMCATMANAGER_H_
