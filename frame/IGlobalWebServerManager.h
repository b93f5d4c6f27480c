// The web server managers as one service object, which the web server
// manager plug-in publishes as "obj.m.web.server.manager" between its init
// and its release, so that other plug-ins can drive the managers directly.
//
// Reach it with IGlobalEnv::query(kObjWebServerManager, manager) and
// release() what you got. Every operation is safe from any thread: each
// forwards to a manager that serialises its own operations.
//
// Operations are called through the table of virtual operations: never
// reorder, insert or remove one. The results are those of the managers'
// operations of the same name (0 is success for the int results).
#ifndef FRAME_IGLOBALWEBSERVERMANAGER_H_
#define FRAME_IGLOBALWEBSERVERMANAGER_H_

#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"
#include "frame/export.h"
#include "frame/fwbase.h"

const char* const kObjWebServerManager = "obj.m.web.server.manager";

class AGENT_EXPORT IGlobalWebServerManager : public fwbase::IGlobalEnv::IObject {
 public:
  virtual int install_apache_plugin() = 0;
  virtual int uninstall_apache_plugin() = 0;
  virtual int enum_apache_vhost_infos(std::vector<ApacheVirtualHost>& hosts) = 0;
  // Stores `path` as the Apache configuration directory.
  virtual int save_apache_info(const std::string& path) = 0;
  virtual int set_apache_status(const int& status) = 0;
  // The Apache program; the first one found is kept for the life of the
  // process. "" while none is found.
  virtual const char* apache_path() = 0;
  virtual int enum_nginx_vhost_infos(std::vector<ApacheVirtualHost>& hosts) = 0;
  virtual int install_nginx_plugin() = 0;
  virtual int uninstall_nginx_plugin() = 0;
  virtual int set_nginx_status(const int& status) = 0;
  // Stores `prefix` as the Nginx install prefix.
  virtual int save_path_to_xml(const std::string& prefix) = 0;
  // The Nginx program; the first one found is kept for the life of the
  // process. "" while none is found.
  virtual const char* nginx_path() = 0;
  virtual int enum_tomcat_vhost_infos(std::vector<ApacheVirtualHost>& hosts) = 0;
  virtual int install_tomcat_plugin() = 0;
  virtual int uninstall_tomcat_plugin() = 0;
  virtual int set_tomcat_status(const int& status) = 0;
  // Stores `dir` as the Tomcat directory.
  virtual int save_tomcat_info(const std::string& dir) = 0;
  // The Tomcat directory; the text stays valid until the next call on this
  // object.
  virtual const char* tomcat_path() = 0;
  // Always "".
  virtual std::string mysql_path() = 0;
  virtual int enum_other_website(std::vector<std::string>& sites) = 0;
};

#endif  // FRAME_IGLOBALWEBSERVERMANAGER_H_
