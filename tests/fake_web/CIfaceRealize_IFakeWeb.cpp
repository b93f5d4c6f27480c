/*
 * Describes the fake_web plug-in's RPC interface. kIface carries the interface name
 * "IWebServerManager", its id and a description. methods() returns a table of 26 entries, each
 * binding a member function of CIfaceRealize_IFakeWeb to a short label through RPC_METHOD.
 */
#include "tests/fake_web/CIfaceRealize_IFakeWeb.h"

namespace rpc {

const IfaceInfo CIfaceRealize_IFakeWeb::kIface = {
    "IWebServerManager", "0d7c1f7e-5b7a-4c55-9a3e-6f1e2d8c4b10", "web server manager stand-in"};

MethodTable<CIfaceRealize_IFakeWeb> CIfaceRealize_IFakeWeb::methods() {
  typedef CIfaceRealize_IFakeWeb R;
  // The array is static, so the MethodTable returned below points at storage that lasts for the
  // whole program.
  static const MethodEntry<R> kMethods[] = {
      RPC_METHOD(R, enum_apache_virtual_host, "list"),
      RPC_METHOD(R, enum_nginx_virtual_host, "list"),
      RPC_METHOD(R, enum_tomcat_virtual_host, "list"),
      RPC_METHOD(R, get_apache_version, "version"),
      RPC_METHOD(R, get_nginx_version, "version"),
      RPC_METHOD(R, get_tomcat_version, "version"),
      RPC_METHOD(R, is_apache_filter_install, "installed"),
      RPC_METHOD(R, is_nginx_filter_install, "installed"),
      RPC_METHOD(R, is_tomcat_filter_install, "installed"),
      RPC_METHOD(R, is_other_filter_install, "installed"),
      RPC_METHOD(R, install_apache_module, "install"),
      RPC_METHOD(R, install_nginx_module, "install"),
      RPC_METHOD(R, install_tomcat_module, "install"),
      RPC_METHOD(R, install_other_module, "install"),
      RPC_METHOD(R, uninstall_apache_module, "uninstall"),
      RPC_METHOD(R, uninstall_nginx_module, "uninstall"),
      RPC_METHOD(R, uninstall_tomcat_module, "uninstall"),
      RPC_METHOD(R, uninstall_other_module, "uninstall"),
      RPC_METHOD(R, restart_apache_server, "restart"),
      RPC_METHOD(R, restart_nginx_server, "restart"),
      RPC_METHOD(R, restart_tomcat_server, "restart"),
      RPC_METHOD(R, restart_other_server, "restart"),
      RPC_METHOD(R, reload_nginx_plugin, "reload"),
      RPC_METHOD(R, set_sites_dir, "set dirs"),
      RPC_METHOD(R, set_sites_dir2, "set dirs in batches"),
      RPC_METHOD(R, get_sites_dir, "get dirs"),
  };
  // The entry count is taken from the array's size, so adding or removing a method needs no other
  // edit.
  return MethodTable<R>{kMethods, sizeof kMethods / sizeof kMethods[0]};
}

}  // namespace rpc
