// The service object published as "obj.m.web.server.manager": each
// operation forwards to the Apache, Nginx, Tomcat or other server manager.
//
// The managers are the process's singletons, referred to, never owned; a
// clone refers to the same ones. The program paths of Apache and Nginx are
// made once per process (the first non-empty one stays, whatever the
// managers report later) under a mutex of their own; the Tomcat directory
// is kept per object under tomcat_mutex_.
#ifndef WEB_SERVER_MANAGER_RPC_CGLOBALWEBSERVERMANAGERIMPL_H_
#define WEB_SERVER_MANAGER_RPC_CGLOBALWEBSERVERMANAGERIMPL_H_

#include <mutex>
#include <string>
#include <vector>

#include "frame/IGlobalWebServerManager.h"

class CApacheManager;
class CNginxManager;
class CTomcatManager;
class COtherManager;

class CGlobalWebServerManagerImpl : public IGlobalWebServerManager {
 public:
  CGlobalWebServerManagerImpl(CApacheManager& apache, CNginxManager& nginx, CTomcatManager& tomcat,
                              COtherManager& other);
  CGlobalWebServerManagerImpl(const CGlobalWebServerManagerImpl& other);
  CGlobalWebServerManagerImpl& operator=(const CGlobalWebServerManagerImpl&) = delete;
  ~CGlobalWebServerManagerImpl() override = default;

  int version() const override;
  // Null when memory is short.
  IObject* clone() const override;
  void release() override;

  int install_apache_plugin() override;
  int uninstall_apache_plugin() override;
  int enum_apache_vhost_infos(std::vector<ApacheVirtualHost>& hosts) override;
  int save_apache_info(const std::string& path) override;
  int set_apache_status(const int& status) override;
  const char* apache_path() override;
  int enum_nginx_vhost_infos(std::vector<ApacheVirtualHost>& hosts) override;
  int install_nginx_plugin() override;
  int uninstall_nginx_plugin() override;
  int set_nginx_status(const int& status) override;
  int save_path_to_xml(const std::string& prefix) override;
  const char* nginx_path() override;
  int enum_tomcat_vhost_infos(std::vector<ApacheVirtualHost>& hosts) override;
  int install_tomcat_plugin() override;
  int uninstall_tomcat_plugin() override;
  int set_tomcat_status(const int& status) override;
  int save_tomcat_info(const std::string& dir) override;
  const char* tomcat_path() override;
  std::string mysql_path() override;
  int enum_other_website(std::vector<std::string>& sites) override;

  // The Apache program for configuration directory `dir` ("" for "").
  static std::string apache_program_of(const std::string& dir);

 private:
  CApacheManager* apache_;
  CNginxManager* nginx_;
  CTomcatManager* tomcat_;
  COtherManager* other_;
  std::mutex tomcat_mutex_;
  std::string tomcat_path_;  // guarded by tomcat_mutex_
};

#endif  // WEB_SERVER_MANAGER_RPC_CGLOBALWEBSERVERMANAGERIMPL_H_
