// The web server manager interface the console drives: the Apache, Nginx,
// Tomcat and other server managers behind one method table, the answers
// for the servers this agent does not manage (kangle, IIS), and the list
// of site directories to scan.
//
// init initialises the four managers and publishes the service object
// "obj.m.web.server.manager"; release releases the managers and withdraws
// the object.
//
// Lists of virtual hosts and site directories longer than one reply leave
// in intermediate replies (see ReplyChunks.h): every record reaches the
// caller, none beyond the reply limit.
//
// The site list is written as a whole: set_sites_dir, or set_sites_dir2
// batches in mode 0 (first), 1 (more) and 2 (last, writes). A list that
// cannot be written answers ec::kWebWriteSites and leaves the file as it
// was; a settings file that does not load, or lacks its "webscan"
// element, is left alone and the call succeeds (site scanning is not set
// up on this host).
//
// Thread safety: the methods run on the host's RPC threads, several at
// once. pending_dirs and the settings file are guarded by dirs_mutex; the
// managers serialise their own operations.
#ifndef WEB_SERVER_MANAGER_RPC_IWEBSERVERMANAGER_H_
#define WEB_SERVER_MANAGER_RPC_IWEBSERVERMANAGER_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "frame/rpc.h"
#include "web_server_manager_rpc/WebCodes.h"
#include "web_server_manager_rpc/WebRecords.h"

namespace rpc {

class CIfaceRealize_IWebServerManager;

class IWebServerManager {
 public:
  IWebServerManager() = default;
  IWebServerManager(const IWebServerManager&) = delete;
  IWebServerManager& operator=(const IWebServerManager&) = delete;

  // The registration's code.
  ec::EC init(void* argument);
  // The withdrawal's code.
  ec::EC release();

  ec::EC enum_kangle_virtual_host(ICommand* command, std::vector<RpcApacheVirtualHost>& hosts);
  ec::EC enum_apache_virtual_host(ICommand* command, std::vector<RpcApacheVirtualHost>& hosts);
  ec::EC enum_iis_server_website(ICommand* command, std::vector<RpcIIsWebSite>& sites);
  ec::EC get_kangle_version(ICommand* command, std::string& version);
  ec::EC get_apache_version(ICommand* command, std::string& version);
  ec::EC get_iis_version(ICommand* command, std::string& version);
  ec::EC restart_kangle_server(ICommand* command, bool& done);
  ec::EC restart_apache_server(ICommand* command, bool& done);
  ec::EC restart_iis_server(ICommand* command, bool& done);
  ec::EC uninstall_kangle_module(ICommand* command, bool& done);
  ec::EC uninstall_apache_module(ICommand* command, bool& done);
  ec::EC uinstall_iis_module(ICommand* command, bool& done);
  ec::EC install_kangle_module(ICommand* command, bool& done);
  ec::EC install_apache_module(ICommand* command, bool& done);
  ec::EC install_iis_module(ICommand* command, bool& done);
  ec::EC set_sites_dir(ICommand* command, const std::vector<RpcWebshellDir>& dirs);
  ec::EC set_sites_dir2(ICommand* command, const std::vector<RpcWebshellDir>& dirs,
                        const unsigned int& mode);
  ec::EC get_sites_dir(ICommand* command, std::vector<RpcWebshellDir>& dirs);
  ec::EC enum_nginx_virtual_host(ICommand* command, std::vector<RpcApacheVirtualHost>& hosts);
  ec::EC get_nginx_version(ICommand* command, std::string& version);
  ec::EC restart_nginx_server(ICommand* command, bool& done);
  ec::EC install_nginx_module(ICommand* command, bool& done);
  ec::EC uninstall_nginx_module(ICommand* command, bool& done);
  ec::EC reload_nginx_plugin(ICommand* command, bool& done);
  ec::EC restart_other_server(ICommand* command, bool& done);
  ec::EC install_other_module(ICommand* command, bool& done);
  ec::EC uninstall_other_module(ICommand* command, bool& done);
  ec::EC is_other_filter_install(ICommand* command, bool& installed);
  ec::EC enum_tomcat_virtual_host(ICommand* command, std::vector<RpcApacheVirtualHost>& hosts);
  ec::EC get_tomcat_version(ICommand* command, std::string& version);
  ec::EC restart_tomcat_server(ICommand* command, bool& done);
  ec::EC install_tomcat_module(ICommand* command, bool& done);
  ec::EC uninstall_tomcat_module(ICommand* command, bool& done);
  ec::EC is_iis_filter_install(ICommand* command, bool& installed);
  ec::EC is_apache_filter_install(ICommand* command, bool& installed);
  ec::EC is_kangle_filter_install(ICommand* command, bool& installed);
  ec::EC is_nginx_filter_install(ICommand* command, bool& installed);
  ec::EC is_tomcat_filter_install(ICommand* command, bool& installed);

  CIfaceRealize_IWebServerManager* realize = nullptr;

 private:
  // Puts each directory with a non-empty path into pending_dirs; a path
  // already there keeps its type. Caller holds dirs_mutex.
  void push(const std::vector<RpcWebshellDir>& dirs);
  // Writes pending_dirs to webscan_path. Caller holds dirs_mutex.
  ec::EC write_pending();

  std::string webscan_path;
  std::map<std::string, std::string> pending_dirs;  // path -> type, decimal
  std::mutex dirs_mutex;                            // guards the two above and the file
};

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_IWEBSERVERMANAGER_H_
