// The record types of IWebServerManager, fields in packing order. Strings
// are heap strings the framework takes over when the record is packed; in a
// request they belong to the request.
#ifndef WEB_SERVER_MANAGER_RPC_WEBRECORDS_H_
#define WEB_SERVER_MANAGER_RPC_WEBRECORDS_H_

#include <string>

#include "frame/marshal.h"

namespace rpc {

// One virtual host or server block of a web server.
struct RpcApacheVirtualHost {
  std::string* ip = nullptr;
  std::string* port = nullptr;
  std::string* server_name = nullptr;
  std::string* document_root = nullptr;
};
RPC_RECORD(RpcApacheVirtualHost, ip, port, server_name, document_root)

// A web site of a server this agent does not manage; never filled.
struct RpcIIsWebSite {
  std::string* text1 = nullptr;
  std::string* text2 = nullptr;
  std::string* text3 = nullptr;
  std::string* text4 = nullptr;
  std::string* text5 = nullptr;
  std::string* text6 = nullptr;
};
RPC_RECORD(RpcIIsWebSite, text1, text2, text3, text4, text5, text6)

// A site directory to scan and the number kept with it.
struct RpcWebshellDir {
  std::string* path = nullptr;
  unsigned int type = 0;
};
RPC_RECORD(RpcWebshellDir, path, type)

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_WEBRECORDS_H_
