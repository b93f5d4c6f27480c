// A stand-in for the agent's web server manager interface that only tests
// load: it publishes the interface name "IWebServerManager" and the methods
// the console's web commands call, with their signatures, and answers from
// a fixed script instead of real web servers:
//
//   apache  found ("v2.4 64-bit"), protection installed, 250 virtual hosts
//           sent 100 per intermediate reply; every action succeeds
//   nginx   not found, listing fails, install and reload fail, uninstall and
//           restart succeed
//   tomcat  not found, no virtual hosts, every action succeeds
//   other   protection not installed, every action succeeds
//
// The site directories behave as the agent's do (a list replaced by
// set_sites_dir, built up by set_sites_dir2 modes 0 and 1 and stored by mode
// 2), kept in memory. Every set call is appended to "tmp/fake_web.calls" in
// the working directory as "<method> <mode> <number of dirs>" (mode -1 for
// set_sites_dir), so tests can see how a list was sent.
//
// Two files in the working directory change the script, read at each call
// (one server name per line, at most a few lines looked at):
//   tmp/fake_web.protected  the servers whose protection is installed,
//                           instead of apache alone
//   tmp/fake_web.failing    the servers whose uninstall fails with the
//                           agent's code for it
// Every uninstall call is appended to the calls file as its method name
// ("uninstall_nginx_module"), so tests can see which servers were asked.
//
// Thread-safe: one mutex guards the directories.
#ifndef TESTS_FAKE_WEB_IFAKEWEB_H_
#define TESTS_FAKE_WEB_IFAKEWEB_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "frame/marshal.h"
#include "frame/rpc.h"

namespace fake_web {

struct RpcApacheVirtualHost {
  std::string* ip;  // heap strings, handed over when packed
  std::string* port;
  std::string* server_name;
  std::string* document_root;
};
RPC_RECORD(RpcApacheVirtualHost, ip, port, server_name, document_root)

struct RpcWebshellDir {
  std::string* path;
  unsigned int type;
};
RPC_RECORD(RpcWebshellDir, path, type)

}  // namespace fake_web

namespace rpc {

class CIfaceRealize_IFakeWeb;

class IFakeWeb {
 public:
  typedef std::vector<fake_web::RpcApacheVirtualHost> Hosts;
  typedef std::vector<fake_web::RpcWebshellDir> Dirs;

  static const unsigned int kApacheHosts = 250;
  static const std::size_t kPerReply = 100;

  CIfaceRealize_IFakeWeb* realize = nullptr;

  ec::EC init(void*) { return 0x98200000; }
  void release() {}

  ec::EC enum_apache_virtual_host(ICommand* command, Hosts& out);
  ec::EC enum_nginx_virtual_host(ICommand* command, Hosts& out);
  ec::EC enum_tomcat_virtual_host(ICommand* command, Hosts& out);
  ec::EC get_apache_version(ICommand* command, std::string& out);
  ec::EC get_nginx_version(ICommand* command, std::string& out);
  ec::EC get_tomcat_version(ICommand* command, std::string& out);
  ec::EC is_apache_filter_install(ICommand* command, bool& out);
  ec::EC is_nginx_filter_install(ICommand* command, bool& out);
  ec::EC is_tomcat_filter_install(ICommand* command, bool& out);
  ec::EC is_other_filter_install(ICommand* command, bool& out);
  ec::EC install_apache_module(ICommand* command, bool& out);
  ec::EC install_nginx_module(ICommand* command, bool& out);
  ec::EC install_tomcat_module(ICommand* command, bool& out);
  ec::EC install_other_module(ICommand* command, bool& out);
  ec::EC uninstall_apache_module(ICommand* command, bool& out);
  ec::EC uninstall_nginx_module(ICommand* command, bool& out);
  ec::EC uninstall_tomcat_module(ICommand* command, bool& out);
  ec::EC uninstall_other_module(ICommand* command, bool& out);
  ec::EC restart_apache_server(ICommand* command, bool& out);
  ec::EC restart_nginx_server(ICommand* command, bool& out);
  ec::EC restart_tomcat_server(ICommand* command, bool& out);
  ec::EC restart_other_server(ICommand* command, bool& out);
  ec::EC reload_nginx_plugin(ICommand* command, bool& out);
  ec::EC set_sites_dir(ICommand* command, const Dirs& dirs);
  ec::EC set_sites_dir2(ICommand* command, const Dirs& dirs, const unsigned int& mode);
  ec::EC get_sites_dir(ICommand* command, Dirs& out);

 private:
  void push(const Dirs& dirs);
  static void note(const std::string& method, int mode, std::size_t count);
  static ec::EC protection(const char* server, bool& out);
  static ec::EC uninstall(const char* server, ec::EC failed, bool& out);

  std::mutex mutex_;
  std::map<std::string, unsigned int> pending_;  // guarded by mutex_
  std::map<std::string, unsigned int> stored_;   // guarded by mutex_
};

}  // namespace rpc

#endif  // TESTS_FAKE_WEB_IFAKEWEB_H_
