// The RPC realization of IWebServerManager: the interface's description,
// its 38 methods, and the cf_/ret_ stubs around the implementation it owns.
// Exported by the plug-in as rpc_ireal_IWebServerManager.
#ifndef WEB_SERVER_MANAGER_RPC_CIFACEREALIZE_IWEBSERVERMANAGER_H_
#define WEB_SERVER_MANAGER_RPC_CIFACEREALIZE_IWEBSERVERMANAGER_H_

#include "frame/realize.h"
#include "web_server_manager_rpc/IWebServerManager.h"

namespace rpc {

// Passes itself as the first template argument of CIfaceRealize, next to the implementation type
// IWebServerManager.
class CIfaceRealize_IWebServerManager
    : public CIfaceRealize<CIfaceRealize_IWebServerManager, IWebServerManager> {
 public:
  // Defined in the .cpp with the interface's name, identifier and description text.
  static const IfaceInfo kIface;
  // Builds the table of the methods whose stubs are declared below.
  static MethodTable<CIfaceRealize_IWebServerManager> methods();

  // One line per table entry in the same order; IWebServerManager.cpp calls the ret_ stubs to send
  // chunks of a long listing ahead of the final reply.
  RPC_STUBS(enum_kangle_virtual_host)
  RPC_STUBS(enum_apache_virtual_host)
  RPC_STUBS(enum_iis_server_website)
  RPC_STUBS(get_kangle_version)
  RPC_STUBS(get_apache_version)
  RPC_STUBS(get_iis_version)
  RPC_STUBS(restart_kangle_server)
  RPC_STUBS(restart_apache_server)
  RPC_STUBS(restart_iis_server)
  RPC_STUBS(uninstall_kangle_module)
  RPC_STUBS(uninstall_apache_module)
  RPC_STUBS(uinstall_iis_module)
  RPC_STUBS(install_kangle_module)
  RPC_STUBS(install_apache_module)
  RPC_STUBS(install_iis_module)
  RPC_STUBS(set_sites_dir)
  RPC_STUBS(set_sites_dir2)
  RPC_STUBS(get_sites_dir)
  RPC_STUBS(enum_nginx_virtual_host)
  RPC_STUBS(get_nginx_version)
  RPC_STUBS(restart_nginx_server)
  RPC_STUBS(install_nginx_module)
  RPC_STUBS(uninstall_nginx_module)
  RPC_STUBS(reload_nginx_plugin)
  RPC_STUBS(restart_other_server)
  RPC_STUBS(install_other_module)
  RPC_STUBS(uninstall_other_module)
  RPC_STUBS(is_other_filter_install)
  RPC_STUBS(enum_tomcat_virtual_host)
  RPC_STUBS(get_tomcat_version)
  RPC_STUBS(restart_tomcat_server)
  RPC_STUBS(install_tomcat_module)
  RPC_STUBS(uninstall_tomcat_module)
  RPC_STUBS(is_iis_filter_install)
  RPC_STUBS(is_apache_filter_install)
  RPC_STUBS(is_kangle_filter_install)
  RPC_STUBS(is_nginx_filter_install)
  RPC_STUBS(is_tomcat_filter_install)
};

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_CIFACEREALIZE_IWEBSERVERMANAGER_H_
