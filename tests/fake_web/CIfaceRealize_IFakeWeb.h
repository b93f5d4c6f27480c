/*
 * Declares the realization that binds IFakeWeb to the RPC frame. It passes itself and IFakeWeb to
 * CIfaceRealize as template arguments. kIface and methods() supply the interface description and
 * the method table. Each RPC_STUBS line covers the IFakeWeb method of the same name. IFakeWeb
 * holds a pointer to this class as realize and sends its intermediate replies through it.
 */
#ifndef TESTS_FAKE_WEB_CIFACEREALIZE_IFAKEWEB_H_
#define TESTS_FAKE_WEB_CIFACEREALIZE_IFAKEWEB_H_

#include "frame/realize.h"
#include "tests/fake_web/IFakeWeb.h"

namespace rpc {

class CIfaceRealize_IFakeWeb : public CIfaceRealize<CIfaceRealize_IFakeWeb, IFakeWeb> {
 public:
  static const IfaceInfo kIface;
  static MethodTable<CIfaceRealize_IFakeWeb> methods();

  RPC_STUBS(enum_apache_virtual_host)
  RPC_STUBS(enum_nginx_virtual_host)
  RPC_STUBS(enum_tomcat_virtual_host)
  RPC_STUBS(get_apache_version)
  RPC_STUBS(get_nginx_version)
  RPC_STUBS(get_tomcat_version)
  RPC_STUBS(is_apache_filter_install)
  RPC_STUBS(is_nginx_filter_install)
  RPC_STUBS(is_tomcat_filter_install)
  RPC_STUBS(is_other_filter_install)
  RPC_STUBS(install_apache_module)
  RPC_STUBS(install_nginx_module)
  RPC_STUBS(install_tomcat_module)
  RPC_STUBS(install_other_module)
  RPC_STUBS(uninstall_apache_module)
  RPC_STUBS(uninstall_nginx_module)
  RPC_STUBS(uninstall_tomcat_module)
  RPC_STUBS(uninstall_other_module)
  RPC_STUBS(restart_apache_server)
  RPC_STUBS(restart_nginx_server)
  RPC_STUBS(restart_tomcat_server)
  RPC_STUBS(restart_other_server)
  RPC_STUBS(reload_nginx_plugin)
  RPC_STUBS(set_sites_dir)
  RPC_STUBS(set_sites_dir2)
  RPC_STUBS(get_sites_dir)
};

}  // namespace rpc

#endif  // TESTS_FAKE_WEB_CIFACEREALIZE_IFAKEWEB_H_
