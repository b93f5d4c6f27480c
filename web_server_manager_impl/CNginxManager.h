// Protects Nginx by replacing the host's Nginx executable with the agent's
// protected build of the same version and word size, keeping a backup of
// the host's executable to put back on removal. Also finds the running
// Nginx (its install prefix, version and architecture), writes the Nginx
// profile (the host build's file locations from its configure arguments),
// starts, stops and restarts Nginx, and lists its server blocks.
//
// Thread safety: one recursive mutex serialises every operation, so two
// RPC threads never interleave a discovery with an install.
//
// Outside programs (ps, Nginx itself, the updater, the file-type utility,
// the PHP hooks) run with argument vectors, never through a shell. The
// process environment is never changed: LD_LIBRARY_PATH is set or removed
// in the child's environment only.
#ifndef WEB_SERVER_MANAGER_IMPL_CNGINXMANAGER_H_
#define WEB_SERVER_MANAGER_IMPL_CNGINXMANAGER_H_

#include <mutex>
#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"

class IObj_GlobalConfig;

class CNginxManager {
 public:
  static CNginxManager& instance();

  // Looks up "obj.m.global.config"; always 0 (a failed look-up is logged).
  int init(void* argument);
  void release();

  // Discovery: finds the master process, stores prefix, version and
  // architecture, fetches the protected build while its hash file is
  // missing, refreshes the backup and writes the profile.
  bool find_nginx_install_path();
  // The stored prefix, placeholder included; no discovery.
  std::string _get_nginx_install_path();
  // The stored prefix; runs discovery while it is the placeholder ("" when
  // that fails).
  std::string get_nginx_install_path();
  // "v" + version + " " + arch from the settings file, or "".
  std::string get_nginx_version();
  // 0 stored, -1 not stored or no global configuration object.
  int save_path_to_xml(const char* path);
  // Whether the executable's MD5 equals the recorded hash of the build.
  bool nginx_plugin_used();
  // 0 done or already installed; 9 Nginx cannot be stopped, the product
  // files are missing, or the build could not be put in place.
  int install_nginx_plugin();
  // 0 done or not installed; 9 Nginx cannot be stopped or the backup could
  // not be put back.
  int uninstall_nginx_plugin();
  // Removes the empty work directory and runs discovery.
  bool reload_nginx_plugin();
  bool start_nginx_server();
  bool stop_nginx_server();
  // 0, or 24 when stop or start fails.
  int restart_nginx();
  // Appends one record per server block: 0 done, 1 the main configuration
  // file cannot be read.
  int enum_nginx_vhost_infos(std::vector<ApacheVirtualHost>& out);
  int set_nginx_status(const int& status);

  // --- Server block enumeration (CNginxVhosts.cpp) ----------------------
  // The main configuration file for prefix `prefix`: from the profile's
  // "--conf-path=" line, else prefix + "/conf/nginx.conf".
  std::string main_config_file(const std::string& prefix);
  // `files` = [main] + what main's own include lines name: 0, or 1 when
  // main cannot be opened.
  int get_all_save_vhost_files(const std::string& main, std::vector<std::string>& files);
  // Appends every regular file below the directory part of `value`.
  void enum_wildcard_file(const std::string& value, const std::string& base,
                          std::vector<std::string>& files);
  // Appends the server blocks of `file`; nothing when it cannot be opened.
  void read_vhost_info(const std::string& file, const std::string& prefix,
                       std::vector<ApacheVirtualHost>& out);
  // One record from the lines of one server block.
  static void resolve_one_vhost_info(const std::vector<std::string>& lines,
                                     const std::string& prefix, ApacheVirtualHost& host);

 private:
  CNginxManager() = default;
  ~CNginxManager();
  CNginxManager(const CNginxManager&) = delete;
  CNginxManager& operator=(const CNginxManager&) = delete;

  // The stored prefix, or "" when it is the placeholder or none is stored.
  std::string stored_prefix();
  // The executable that install replaces: prefix + "/sbin/.nginx.bin" when
  // it exists, else prefix + "/sbin/nginx".
  static std::string replaced_executable(const std::string& prefix);
  // Discovery's steps with files of the agent: fetches the protected build
  // while its hash file is missing (false when the updater fails), keeps a
  // backup of the host's executable, writes the profile from the configure
  // arguments of `exe` (false when it cannot be written).
  bool fetch_build(const std::string& version, const std::string& arch);
  void keep_backup(const std::string& exe);
  bool write_profile(const std::string& exe);
  // Puts `source` in place of the executable: 0, or 9 when the copy fails
  // (then Nginx is started again with the executable it had).
  int put_in_place(const std::string& source, const std::string& prefix);

  IObj_GlobalConfig* global_config_ = nullptr;  // owned clone; null until found
  std::recursive_mutex mutex_;
};

// The PHP security module hooks: run install dir + "/resolve_php_path"
// with "nginx 1 null" and "nginx 2 0 null"; always 0.
int install_nginx_php_secmod();
int uninstall_nginx_php_secmod();

#endif  // WEB_SERVER_MANAGER_IMPL_CNGINXMANAGER_H_
