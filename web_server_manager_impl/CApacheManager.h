// Finds the Apache web server of the host, records where it lives and
// which version and architecture it is, installs and removes the agent's
// filter module in its configuration, restarts it and lists its virtual
// hosts.
//
// Thread safety: one recursive mutex serialises every operation (RPC calls
// arrive on several threads; the cached version, architecture and default
// port and the configuration edits would race otherwise).
//
// The operations run outside programs (ps, Apache's control program, the
// agent's restart script and PHP hook) with argument vectors, never through
// a shell, so no path read from ps, /proc or the settings file is ever
// interpreted by one.
#ifndef WEB_SERVER_MANAGER_IMPL_CAPACHEMANAGER_H_
#define WEB_SERVER_MANAGER_IMPL_CAPACHEMANAGER_H_

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"

class IObj_GlobalConfig;

class CApacheManager {
 public:
  static CApacheManager& instance();

  // Looks up "obj.m.global.config"; always 0 (a failed lookup is logged).
  int init(void* argument);
  void release();

  // The Apache configuration directory; runs discovery when none is stored.
  std::string get_apache_install_path();
  // Discovery: finds Apache, stores path, version and architecture, writes
  // the plug-in configuration file.
  bool add_apache_plugin();
  // 0 done, 2 a key cannot be read.
  int get_apache_version_and_arch(std::string& version, std::string& arch);
  // "v" + version + " " + arch, or "".
  std::string get_apache_version();
  // 0 done (the PHP hook's result), 2 main configuration file not usable
  // (or no module to load), 3 no Apache.
  int install_apache_plugin();
  // 0 done, 2 main configuration file not readable or not rewritten, 3 no
  // Apache.
  int uninstall_apache_plugin();
  // Whether Apache's main configuration file for the stored configuration
  // directory `dir` (the file install and uninstall edit) names the agent's
  // include. False for no directory (empty, or the placeholder stored while
  // none was found) and when the file cannot be read. Reads only that file.
  static bool plugin_included(const std::string& dir);
  // Runs ./apache_restart.sh: 0 when it exits with 0, 1 when it fails or
  // cannot be run (Apache was then not restarted, so the caller is told).
  int restart_apache();
  // Appends the virtual hosts: 0 done, 2 a configuration file cannot be
  // opened, 3 no Apache.
  int enum_apache_vhost_infos(std::vector<ApacheVirtualHost>& out);
  // 0 done, -1 no global configuration object.
  int save_path_to_xml(const char* path);
  int set_apache_status(const int& status);
  bool apache_is_running();
  int enable_apache_service();
  int disable_apache_service();
  int is_apache_filter_install();
  int install_filter_module(const FILE* file);

  // --- Virtual host enumeration (CApacheVhosts.cpp) ---------------------
  int get_include_file_path(const std::string& path, std::vector<std::string>& files,
                            std::vector<std::string>& visited);
  void enum_special_conf(const std::string& pattern, std::vector<std::string>& files);
  int enum_custom_vhosts(const std::string& path, std::vector<ApacheVirtualHost>& out);
  bool parse_vhost_info(const std::vector<std::string>& lines, ApacheVirtualHost& host);
  void parse_ip_and_port(const std::string& line, ApacheVirtualHost& host);
  void parse_document_root(const std::string& line, ApacheVirtualHost& host);
  void parse_server_name(const std::string& line, ApacheVirtualHost& host);
  int get_default_listen_port(const std::string& path);
  int enum_default_vhosts(const std::string& path, std::vector<ApacheVirtualHost>& out);
  static std::string build_path(const std::string& first, const std::string& second);
  static bool is_path_already_exist(const std::vector<ApacheVirtualHost>& hosts,
                                    const std::string& root);
  static bool is_vhost_conf_begin(const std::string& line);
  static bool is_vhost_conf_end(const std::string& line);
  static bool is_vhost_document(const std::string& line);
  static bool is_vhost_server_name(const std::string& line);
  static bool is_vhost_listen(const std::string& line);
  static bool has_wildcard(const std::string& text);
  static bool has_dir(const std::string& text);

  int default_port() const;

 private:
  CApacheManager();
  CApacheManager(const CApacheManager&) = delete;
  CApacheManager& operator=(const CApacheManager&) = delete;

  std::string version_;
  std::string arch_;
  int default_port_;
  IObj_GlobalConfig* global_config_;  // not owned; null until found
  std::recursive_mutex mutex_;
};

// The PHP security module hooks: run install dir + "/resolve_php_path"
// with "apache 1 <dir>" and "apache 2 0 <dir>"; always 0.
int install_apache_php_secmod(std::string dir);
int uninstall_apache_php_secmod(std::string dir);

#endif  // WEB_SERVER_MANAGER_IMPL_CAPACHEMANAGER_H_
