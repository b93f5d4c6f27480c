/*
 * Implements the IWebServerManager RPC methods on top of the process's Apache, Nginx, Tomcat and
 * other-server singletons. init starts each manager, registers a CGlobalWebServerManagerImpl over
 * them as a global object and sets the webscan file path; release stops Apache, Nginx and Tomcat
 * and unregisters the object. Action methods report through action_result. Enumerations turn
 * manager records into RPC records and send overflow chunks through the realization's ret_ stubs
 * before the final reply. The site-directory methods share pending_dirs and webscan_path under
 * dirs_mutex, while the Kangle and IIS methods answer without acting.
 */
#include "web_server_manager_rpc/IWebServerManager.h"

#include <cstdlib>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/CNginxManager.h"
#include "web_server_manager_impl/COtherManager.h"
#include "web_server_manager_impl/CTomcatManager.h"
#include "web_server_manager_rpc/CGlobalWebServerManagerImpl.h"
#include "web_server_manager_rpc/CIfaceRealize_IWebServerManager.h"
#include "web_server_manager_rpc/ReplyChunks.h"
#include "web_server_manager_rpc/SiteScanFile.h"

namespace rpc {

namespace {

// A relative path, so it resolves against the process's working directory.
const char kWebscanPath[] = "./config/webscan/webscan.xml";
const char kOtherInstallArg[] = "last";

// Every method reaches the managers through these accessors, so they work on the same singleton
// objects that init started.
CApacheManager& apache() { return CApacheManager::instance(); }
CNginxManager& nginx() { return CNginxManager::instance(); }
CTomcatManager& tomcat() { return CTomcatManager::instance(); }
COtherManager& other() { return COtherManager::instance(); }

fwbase::IGlobalEnv* global_env() { return fwbase::IFWBase::instance()->global_env(); }

// The rule of every action method: `done` is true and the code success
// when the manager succeeded, else false and `error`.
ec::EC action_result(bool succeeded, ec::EC error, bool& done) {
  done = succeeded;
  return succeeded ? ec::kWebOk : error;
}

RpcApacheVirtualHost record_of(const ApacheVirtualHost& host) {
  RpcApacheVirtualHost r;
  // Each field becomes a newly allocated copy, as the RPC record holds string pointers rather than
  // strings.
  r.ip = new std::string(host.ip);
  r.port = new std::string(host.port);
  r.server_name = new std::string(host.server_name);
  r.document_root = new std::string(host.document_root);
  return r;
}

// Sends what does not fit into the final reply ahead of it; logs records
// that no reply can carry.
template <class Record, class Send>
void send_ahead(const void* self, std::vector<Record>& records, Send send) {
  std::size_t dropped = 0;
  send_leading_chunks(records, send, dropped);
  if (dropped == 0) return;
  // The dropped count is cast to unsigned to match %u, and the formatted text is freed with free
  // once it has been logged.
  char* text =
      fwbase::IRunLog::FormatStr("记录超出应答长度上限,%u条未返回", static_cast<unsigned>(dropped));
  FW_LOG_FAILURE(self, text);
  std::free(text);
}

// A manager's listing as records, with the chunks ahead of the final reply
// sent by `send`.
template <class Send>
ec::EC answer_hosts(const void* self, int result, const std::vector<ApacheVirtualHost>& found,
                    std::vector<RpcApacheVirtualHost>& hosts, Send send) {
  // A nonzero manager result gives kWebEnumFailed and leaves `hosts` untouched, whatever `found`
  // holds.
  if (result != 0) return ec::kWebEnumFailed;
  // Records are appended after whatever `hosts` already holds; the reserve avoids reallocating
  // while they are pushed.
  hosts.reserve(hosts.size() + found.size());
  for (const ApacheVirtualHost& host : found) hosts.push_back(record_of(host));
  send_ahead(self, hosts, send);
  return ec::kWebOk;
}

}  // namespace

// ---- life cycle ------------------------------------------------------------

ec::EC IWebServerManager::init(void* argument) {
  // Every manager gets the same framework argument before the service object that refers to them
  // is registered.
  apache().init(argument);
  nginx().init(argument);
  tomcat().init(argument);
  other().init(argument);
  CGlobalWebServerManagerImpl service(apache(), nginx(), tomcat(), other());
  ec::EC code = global_env()->register_object(kObjWebServerManager, &service);
  // The registration code is returned even when it failed. webscan_path is still set, under
  // dirs_mutex, because the site-directory methods read it under that lock.
  std::lock_guard<std::mutex> lock(dirs_mutex);
  webscan_path = kWebscanPath;
  return code;
}

ec::EC IWebServerManager::release() {
  apache().release();
  nginx().release();
  tomcat().release();
  return global_env()->unregister_object(kObjWebServerManager);
}

// ---- servers this agent does not manage ---------------------------------------

ec::EC IWebServerManager::enum_kangle_virtual_host(ICommand*, std::vector<RpcApacheVirtualHost>&) {
  return ec::kWebOk;
}

ec::EC IWebServerManager::enum_iis_server_website(ICommand*, std::vector<RpcIIsWebSite>&) {
  return ec::kWebOk;
}

ec::EC IWebServerManager::get_kangle_version(ICommand*, std::string&) { return ec::kWebOk; }

ec::EC IWebServerManager::get_iis_version(ICommand*, std::string&) { return ec::kWebOk; }

// Reports success without acting, as do the other Kangle and IIS methods that set `done`.
ec::EC IWebServerManager::restart_kangle_server(ICommand*, bool& done) {
  done = true;
  return ec::kWebOk;
}

ec::EC IWebServerManager::restart_iis_server(ICommand*, bool& done) {
  done = true;
  return ec::kWebOk;
}

ec::EC IWebServerManager::uninstall_kangle_module(ICommand*, bool& done) {
  done = true;
  return ec::kWebOk;
}

// The output is left as the stub made it (false).
ec::EC IWebServerManager::uinstall_iis_module(ICommand*, bool&) { return ec::kWebOk; }

ec::EC IWebServerManager::install_kangle_module(ICommand*, bool& done) {
  done = true;
  return ec::kWebOk;
}

ec::EC IWebServerManager::install_iis_module(ICommand*, bool&) { return ec::kWebOk; }

ec::EC IWebServerManager::is_iis_filter_install(ICommand*, bool&) { return ec::kWebOk; }

// Answers the code 0, which is no success code: the reply carries no output.
ec::EC IWebServerManager::is_kangle_filter_install(ICommand*, bool&) { return 0; }

// ---- Apache ------------------------------------------------------------------

ec::EC IWebServerManager::enum_apache_virtual_host(ICommand* command,
                                                   std::vector<RpcApacheVirtualHost>& hosts) {
  // A null command is refused before any enumeration runs.
  if (command == nullptr) return ec::kWebNoCommand;
  std::vector<ApacheVirtualHost> found;
  int result = apache().enum_apache_vhost_infos(found);
  // The sender replies with kWebOk and the chunk for each leading chunk; without a realization it
  // answers kFwBadArgument instead of sending.
  return answer_hosts(this, result, found, hosts, [&](std::vector<RpcApacheVirtualHost>& chunk) {
    return realize != nullptr ? realize->ret_enum_apache_virtual_host(command, ec::kWebOk, chunk)
                              : ec::kFwBadArgument;
  });
}

ec::EC IWebServerManager::get_apache_version(ICommand*, std::string& version) {
  version = apache().get_apache_version();
  // An empty version string is the only failure signal the manager gives here.
  return version.empty() ? ec::kWebNoApacheVersion : ec::kWebOk;
}

ec::EC IWebServerManager::restart_apache_server(ICommand*, bool& done) {
  // restart_apache answers 0 on success, which becomes done=true and kWebOk; any other value gives
  // done=false and kWebRestartApache.
  return action_result(apache().restart_apache() == 0, ec::kWebRestartApache, done);
}

ec::EC IWebServerManager::uninstall_apache_module(ICommand*, bool& done) {
  return action_result(apache().uninstall_apache_plugin() == 0, ec::kWebUninstallApache, done);
}

ec::EC IWebServerManager::install_apache_module(ICommand*, bool& done) {
  return action_result(apache().install_apache_plugin() == 0, ec::kWebInstallApache, done);
}

ec::EC IWebServerManager::is_apache_filter_install(ICommand*, bool& installed) {
  // Set to false first, so every failure path answers not installed.
  installed = false;
  IObj_GlobalConfig* config = nullptr;
  ec::EC code = global_env()->query(kObjGlobalConfig, config);
  // A query that succeeds but still yields null is reported as kFwNotFound.
  if (ec::failed(code) || config == nullptr) return ec::failed(code) ? code : ec::kFwNotFound;
  std::string dir;
  config->get_apache_path(dir);  // no discovery: what is stored, placeholder included
  // The queried object is released as soon as the path has been read, before the check runs.
  config->release();
  // Decided from the stored directory alone, through the static plugin_included.
  installed = CApacheManager::plugin_included(dir);
  return code;
}

// ---- Nginx -------------------------------------------------------------------

ec::EC IWebServerManager::enum_nginx_virtual_host(ICommand* command,
                                                  std::vector<RpcApacheVirtualHost>& hosts) {
  std::vector<ApacheVirtualHost> found;
  int result = nginx().enum_nginx_vhost_infos(found);
  return answer_hosts(this, result, found, hosts, [&](std::vector<RpcApacheVirtualHost>& chunk) {
    return realize != nullptr ? realize->ret_enum_nginx_virtual_host(command, ec::kWebOk, chunk)
                              : ec::kFwBadArgument;
  });
}

ec::EC IWebServerManager::get_nginx_version(ICommand*, std::string& version) {
  version = nginx().get_nginx_version();
  return version.empty() ? ec::kWebNoNginxVersion : ec::kWebOk;
}

ec::EC IWebServerManager::restart_nginx_server(ICommand*, bool& done) {
  return action_result(nginx().restart_nginx() == 0, ec::kWebRestartNginx, done);
}

ec::EC IWebServerManager::install_nginx_module(ICommand*, bool& done) {
  return action_result(nginx().install_nginx_plugin() == 0, ec::kWebInstallNginx, done);
}

ec::EC IWebServerManager::uninstall_nginx_module(ICommand*, bool& done) {
  return action_result(nginx().uninstall_nginx_plugin() == 0, ec::kWebUninstallNginx, done);
}

ec::EC IWebServerManager::reload_nginx_plugin(ICommand*, bool& done) {
  // The manager's result is used as a truth value directly, while the other actions compare their
  // result with 0.
  return action_result(nginx().reload_nginx_plugin(), ec::kWebReloadNginx, done);
}

ec::EC IWebServerManager::is_nginx_filter_install(ICommand*, bool& installed) {
  // Asked of the manager directly; this method answers kWebOk whatever the manager reports.
  installed = nginx().nginx_plugin_used();
  return ec::kWebOk;
}

// ---- the other server ------------------------------------------------------------

ec::EC IWebServerManager::restart_other_server(ICommand*, bool& done) {
  return action_result(other().restart_other() == 0, ec::kWebRestartNginx, done);
}

ec::EC IWebServerManager::install_other_module(ICommand*, bool& done) {
  // The installer always receives the fixed argument kOtherInstallArg.
  return action_result(other().install_other_plugin(kOtherInstallArg) == 0, ec::kWebInstallNginx,
                       done);
}

ec::EC IWebServerManager::uninstall_other_module(ICommand*, bool& done) {
  return action_result(other().uninstall_other_plugin() == 0, ec::kWebUninstallNginx, done);
}

ec::EC IWebServerManager::is_other_filter_install(ICommand*, bool& installed) {
  installed = other().is_other_filter_install();
  return ec::kWebOk;
}

// ---- Tomcat ------------------------------------------------------------------

ec::EC IWebServerManager::enum_tomcat_virtual_host(ICommand* command,
                                                   std::vector<RpcApacheVirtualHost>& hosts) {
  std::vector<ApacheVirtualHost> found;
  int result = tomcat().enum_tomcat_vhost_infos(found);
  return answer_hosts(this, result, found, hosts, [&](std::vector<RpcApacheVirtualHost>& chunk) {
    return realize != nullptr ? realize->ret_enum_tomcat_virtual_host(command, ec::kWebOk, chunk)
                              : ec::kFwBadArgument;
  });
}

ec::EC IWebServerManager::get_tomcat_version(ICommand*, std::string& version) {
  version = tomcat().get_tomcat_version();
  return version.empty() ? ec::kWebNoTomcatVersion : ec::kWebOk;
}

ec::EC IWebServerManager::restart_tomcat_server(ICommand*, bool& done) {
  return action_result(tomcat().restart_tomcat() == 0, ec::kWebRestartTomcat, done);
}

ec::EC IWebServerManager::install_tomcat_module(ICommand*, bool& done) {
  return action_result(tomcat().install_tomcat_plugin() == 0, ec::kWebInstallTomcat, done);
}

ec::EC IWebServerManager::uninstall_tomcat_module(ICommand*, bool& done) {
  return action_result(tomcat().uninstall_tomcat_plugin() == 0, ec::kWebUninstallTomcat, done);
}

ec::EC IWebServerManager::is_tomcat_filter_install(ICommand*, bool& installed) {
  installed = tomcat().is_tomcat_filter_install();
  return ec::kWebOk;
}

// ---- site directories ------------------------------------------------------------

void IWebServerManager::push(const std::vector<RpcWebshellDir>& dirs) {
  for (const RpcWebshellDir& dir : dirs) {
    // Entries with a null or empty path are skipped, so they never reach the file.
    if (dir.path == nullptr || dir.path->empty()) continue;
    // The type is stored as decimal text, and a repeated path keeps its first type: /www with type
    // 1 and then type 2 stores "1".
    pending_dirs.emplace(*dir.path, std::to_string(dir.type));  // the first type stays
  }
}

ec::EC IWebServerManager::write_pending() {
  switch (write_site_dirs(webscan_path, pending_dirs)) {
    case SitesWrite::kWritten:
      return ec::kWebOk;
    case SitesWrite::kNoFile:
      // Nothing was stored: the caller must not be told otherwise.
      FW_LOG_FAILURE(this, ("站点扫描配置文件无法加载,未写入: " + webscan_path).c_str());
      return ec::kWebWriteSites;
    case SitesWrite::kFailed:
      // Falls out of the switch to the shared failure log below.
      break;
  }
  FW_LOG_FAILURE(this, ("站点扫描配置文件写入失败: " + webscan_path).c_str());
  return ec::kWebWriteSites;
}

ec::EC IWebServerManager::set_sites_dir(ICommand*, const std::vector<RpcWebshellDir>& dirs) {
  std::lock_guard<std::mutex> lock(dirs_mutex);
  // Drops anything pending from earlier set_sites_dir2 calls, then writes the new list at once.
  pending_dirs.clear();
  push(dirs);
  return write_pending();
}

ec::EC IWebServerManager::set_sites_dir2(ICommand*, const std::vector<RpcWebshellDir>& dirs,
                                         const unsigned int& mode) {
  std::lock_guard<std::mutex> lock(dirs_mutex);
  // Mode 0 starts a new list, 1 adds to it, and 2 adds the last part, writes everything and
  // clears. For example, calls with modes 0, 1 and 2 carrying a, b and c write a, b and c
  // together. Any other mode changes nothing and still answers kWebOk.
  switch (mode) {
    case 0:
      pending_dirs.clear();
      push(dirs);
      return ec::kWebOk;
    case 1:
      push(dirs);
      return ec::kWebOk;
    case 2: {
      push(dirs);
      ec::EC code = write_pending();
      // Cleared whether or not the write succeeded, so a failed batch has to be sent again
      // starting from mode 0.
      pending_dirs.clear();
      return code;
    }
    default:
      return ec::kWebOk;
  }
}

ec::EC IWebServerManager::get_sites_dir(ICommand* command, std::vector<RpcWebshellDir>& dirs) {
  std::vector<std::pair<std::string, unsigned int>> listed;
  {
    std::lock_guard<std::mutex> lock(dirs_mutex);
    // Only the file read is under the lock; the records are built after it is released.
    listed = read_site_dirs(webscan_path);
  }
  dirs.reserve(listed.size());
  for (const auto& entry : listed)
    dirs.push_back(RpcWebshellDir{new std::string(entry.first), entry.second});
  send_ahead(this, dirs, [&](std::vector<RpcWebshellDir>& chunk) {
    return realize != nullptr ? realize->ret_get_sites_dir(command, ec::kWebOk, chunk)
                              : ec::kFwBadArgument;
  });
  // Answers kWebOk whatever the file gave, including an empty list.
  return ec::kWebOk;
}

}  // namespace rpc
