/*
 * Most calls forward to the Apache, Nginx, Tomcat or other manager the object was built with and
 * return that manager's code unchanged. The program-path getters do more. apache_path and
 * nginx_path go through process-wide FirstPath holders, so every instance and clone shares the
 * first non-empty path made. tomcat_path asks its manager again on each call and keeps the answer
 * in the object. A clone copies only the four manager pointers; it starts with its own mutex and
 * an empty Tomcat path.
 */
#include "web_server_manager_rpc/CGlobalWebServerManagerImpl.h"

#include <new>

#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/CNginxManager.h"
#include "web_server_manager_impl/COtherManager.h"
#include "web_server_manager_impl/CTomcatManager.h"
#include "web_server_manager_rpc/FirstPath.h"

namespace {

const char kDebianConfDir[] = "/etc/apache2";
const char kDebianProgram[] = "/usr/sbin/apache2";
const char kRedHatConfDir[] = "/etc/httpd";
const char kRedHatProgram[] = "/usr/sbin/httpd";
const char kSourceProgram[] = "/bin/httpd";
const char kNginxProgram[] = "/sbin/nginx";

// Function-local statics are built on first use, thread-safely, and live until the process exits,
// so the pointers the path getters hand out outlive any one object.
rpc::FirstPath& apache_program() {
  static rpc::FirstPath path;
  return path;
}

rpc::FirstPath& nginx_program() {
  static rpc::FirstPath path;
  return path;
}

}  // namespace

CGlobalWebServerManagerImpl::CGlobalWebServerManagerImpl(CApacheManager& apache,
                                                         CNginxManager& nginx,
                                                         CTomcatManager& tomcat,
                                                         COtherManager& other)
    : apache_(&apache), nginx_(&nginx), tomcat_(&tomcat), other_(&other) {}

// Copies the manager pointers only: the mutex cannot be copied, and tomcat_path_ starts empty
// until the copy's first tomcat_path call fills it.
CGlobalWebServerManagerImpl::CGlobalWebServerManagerImpl(const CGlobalWebServerManagerImpl& other)
    : IGlobalWebServerManager(),
      apache_(other.apache_),
      nginx_(other.nginx_),
      tomcat_(other.tomcat_),
      other_(other.other_) {}

int CGlobalWebServerManagerImpl::version() const { return 0; }

fwbase::IGlobalEnv::IObject* CGlobalWebServerManagerImpl::clone() const {
  // The nothrow form of new yields null instead of throwing when allocation fails.
  return new (std::nothrow) CGlobalWebServerManagerImpl(*this);
}

// Objects from clone are freed through this, so every instance it is called on must come from new.
void CGlobalWebServerManagerImpl::release() { delete this; }

// ---- Apache ------------------------------------------------------------------

int CGlobalWebServerManagerImpl::install_apache_plugin() {
  return apache_->install_apache_plugin();
}

int CGlobalWebServerManagerImpl::uninstall_apache_plugin() {
  return apache_->uninstall_apache_plugin();
}

int CGlobalWebServerManagerImpl::enum_apache_vhost_infos(std::vector<ApacheVirtualHost>& hosts) {
  return apache_->enum_apache_vhost_infos(hosts);
}

int CGlobalWebServerManagerImpl::save_apache_info(const std::string& path) {
  return apache_->save_path_to_xml(path.c_str());
}

int CGlobalWebServerManagerImpl::set_apache_status(const int& status) {
  return apache_->set_apache_status(status);
}

// The two packaged configuration directories map to fixed binaries, and any other directory is
// treated as an install prefix. "/etc/httpd" gives "/usr/sbin/httpd", while "/usr/local/apache2"
// gives "/usr/local/apache2/bin/httpd". Only exact matches count, so "/etc/httpd/" takes the
// prefix branch.
std::string CGlobalWebServerManagerImpl::apache_program_of(const std::string& dir) {
  if (dir.empty()) return std::string();
  if (dir == kRedHatConfDir) return kRedHatProgram;
  if (dir == kDebianConfDir) return kDebianProgram;
  return dir + kSourceProgram;
}

const char* CGlobalWebServerManagerImpl::apache_path() {
  // The lambda runs only while nothing is kept; an empty install path leaves the holder empty, so
  // the next call asks the manager again.
  return apache_program().get(
      [this] { return apache_program_of(apache_->get_apache_install_path()); });
}

// ---- Nginx -------------------------------------------------------------------

int CGlobalWebServerManagerImpl::enum_nginx_vhost_infos(std::vector<ApacheVirtualHost>& hosts) {
  return nginx_->enum_nginx_vhost_infos(hosts);
}

int CGlobalWebServerManagerImpl::install_nginx_plugin() { return nginx_->install_nginx_plugin(); }

int CGlobalWebServerManagerImpl::uninstall_nginx_plugin() {
  return nginx_->uninstall_nginx_plugin();
}

int CGlobalWebServerManagerImpl::set_nginx_status(const int& status) {
  return nginx_->set_nginx_status(status);
}

int CGlobalWebServerManagerImpl::save_path_to_xml(const std::string& prefix) {
  return nginx_->save_path_to_xml(prefix.c_str());
}

const char* CGlobalWebServerManagerImpl::nginx_path() {
  return nginx_program().get([this] {
    std::string prefix = nginx_->get_nginx_install_path();
    // An empty prefix stays empty instead of becoming "/sbin/nginx" alone, which keeps the holder
    // retrying on later calls.
    return prefix.empty() ? prefix : prefix + kNginxProgram;
  });
}

// ---- Tomcat ------------------------------------------------------------------

int CGlobalWebServerManagerImpl::enum_tomcat_vhost_infos(std::vector<ApacheVirtualHost>& hosts) {
  return tomcat_->enum_tomcat_vhost_infos(hosts);
}

int CGlobalWebServerManagerImpl::install_tomcat_plugin() {
  return tomcat_->install_tomcat_plugin();
}

int CGlobalWebServerManagerImpl::uninstall_tomcat_plugin() {
  return tomcat_->uninstall_tomcat_plugin();
}

int CGlobalWebServerManagerImpl::set_tomcat_status(const int& status) {
  return tomcat_->set_tomcat_status(status);
}

int CGlobalWebServerManagerImpl::save_tomcat_info(const std::string& dir) {
  return tomcat_->save_tomcat_info(dir.c_str());
}

const char* CGlobalWebServerManagerImpl::tomcat_path() {
  // The lock keeps two callers from reassigning tomcat_path_ at once; the returned text stays
  // valid until the next tomcat_path call on this object reassigns it.
  std::lock_guard<std::mutex> lock(tomcat_mutex_);
  tomcat_path_ = tomcat_->get_tomcat_install_path();
  return tomcat_path_.c_str();
}

// ---- others --------------------------------------------------------------------

std::string CGlobalWebServerManagerImpl::mysql_path() { return std::string(); }

int CGlobalWebServerManagerImpl::enum_other_website(std::vector<std::string>& sites) {
  return other_->enum_other_website(sites);
}
