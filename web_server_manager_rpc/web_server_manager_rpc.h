// The web server manager plug-in's RPC side: implementation, realization,
// records, result codes, the service object and the plain exports.
#ifndef WEB_SERVER_MANAGER_RPC_WEB_SERVER_MANAGER_RPC_H_
#define WEB_SERVER_MANAGER_RPC_WEB_SERVER_MANAGER_RPC_H_

#include "web_server_manager_rpc/CGlobalWebServerManagerImpl.h"
#include "web_server_manager_rpc/CIfaceRealize_IWebServerManager.h"
#include "web_server_manager_rpc/FirstPath.h"
#include "web_server_manager_rpc/IWebServerManager.h"
#include "web_server_manager_rpc/PlainExports.h"
#include "web_server_manager_rpc/ReplyChunks.h"
#include "web_server_manager_rpc/SiteScanFile.h"
#include "web_server_manager_rpc/WebCodes.h"
#include "web_server_manager_rpc/WebRecords.h"

#endif  // WEB_SERVER_MANAGER_RPC_WEB_SERVER_MANAGER_RPC_H_
