/*
 * Describes the IWebServerManager interface to the RPC framework. kIface gives its name,
 * identifier and description. methods() lists each remotely callable method with a description
 * through RPC_METHOD. The table is a function-local static array built on the first call and
 * handed out with its element count, so it lives for the whole process.
 */
#include "web_server_manager_rpc/CIfaceRealize_IWebServerManager.h"

namespace rpc {

const IfaceInfo CIfaceRealize_IWebServerManager::kIface = {
    "IWebServerManager", "a97bf52c-df0a-4b93-b688-5ca06f845914", "web服务器管理模块"};

MethodTable<CIfaceRealize_IWebServerManager> CIfaceRealize_IWebServerManager::methods() {
  typedef CIfaceRealize_IWebServerManager R;
  // Holds 38 entries, one for each RPC_STUBS line in the header and in the same order; each name
  // must match a stub declared there.
  static const MethodEntry<R> kMethods[] = {
      RPC_METHOD(R, enum_kangle_virtual_host, "枚举kangle服务器虚拟主机信息"),
      RPC_METHOD(R, enum_apache_virtual_host, "枚举apache服务器虚拟主机信息"),
      RPC_METHOD(R, enum_iis_server_website, "枚举iis服务器网站信息"),
      RPC_METHOD(R, get_kangle_version, "获取kangle版本信息"),
      RPC_METHOD(R, get_apache_version, "获取apache版本信息"),
      RPC_METHOD(R, get_iis_version, "获取iis版本信息"),
      RPC_METHOD(R, restart_kangle_server, "重启kangle服务"),
      RPC_METHOD(R, restart_apache_server, "重启apache服务"),
      RPC_METHOD(R, restart_iis_server, "重启iis服务"),
      RPC_METHOD(R, uninstall_kangle_module, "卸载kangle插件"),
      RPC_METHOD(R, uninstall_apache_module, "卸载apache插件"),
      RPC_METHOD(R, uinstall_iis_module, "卸载iis插件"),
      RPC_METHOD(R, install_kangle_module, "安装kangle插件"),
      RPC_METHOD(R, install_apache_module, "安装apache插件"),
      RPC_METHOD(R, install_iis_module, "安装iis插件"),
      RPC_METHOD(R, set_sites_dir, "设置webshell扫描路径"),
      RPC_METHOD(R, set_sites_dir2, "设置webshell扫描路径"),
      RPC_METHOD(R, get_sites_dir, "获取webshell扫描路径"),
      RPC_METHOD(R, enum_nginx_virtual_host, "枚举nginx服务器虚拟主机信息"),
      RPC_METHOD(R, get_nginx_version, "获取nginx版本信息"),
      RPC_METHOD(R, restart_nginx_server, "重启nginx服务"),
      RPC_METHOD(R, install_nginx_module, "安装nginx"),
      RPC_METHOD(R, uninstall_nginx_module, "卸载nginx插件"),
      RPC_METHOD(R, reload_nginx_plugin, "重新获取nginx插件"),
      RPC_METHOD(R, restart_other_server, "重启other服务"),
      RPC_METHOD(R, install_other_module, "安装other"),
      RPC_METHOD(R, uninstall_other_module, "卸载other插件"),
      RPC_METHOD(R, is_other_filter_install, "判断other插件是否安装"),
      RPC_METHOD(R, enum_tomcat_virtual_host, "枚举tomcat虚拟主机信息"),
      RPC_METHOD(R, get_tomcat_version, "获取tomcat版本信息"),
      RPC_METHOD(R, restart_tomcat_server, "重启tomcat"),
      RPC_METHOD(R, install_tomcat_module, "安装tomcat插件"),
      RPC_METHOD(R, uninstall_tomcat_module, "卸载tomcat插件"),
      RPC_METHOD(R, is_iis_filter_install, "判断IIS插件是否安装"),
      RPC_METHOD(R, is_apache_filter_install, "判断Apache插件是否安装"),
      RPC_METHOD(R, is_kangle_filter_install, "判断Kangle插件是否安装"),
      RPC_METHOD(R, is_nginx_filter_install, "判断Nginx插件是否安装"),
      RPC_METHOD(R, is_tomcat_filter_install, "判断Tomcat插件是否安装"),
  };
  // The count is taken from the array's size, so adding or removing an entry needs no other change
  // in this function.
  return MethodTable<R>{kMethods, sizeof kMethods / sizeof kMethods[0]};
}

}  // namespace rpc
