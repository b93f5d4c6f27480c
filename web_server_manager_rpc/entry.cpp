// The plug-in's exports: the RPC entry, and the plain functions for outside
// callers that do not speak RPC.
#include "frame/export.h"
#include "web_server_manager_rpc/CIfaceRealize_IWebServerManager.h"
#include "web_server_manager_rpc/PlainExports.h"

RPC_EXPORT_REALIZE(IWebServerManager)

extern "C" {

AGENT_EXPORT void install_hvl() { rpc::install_hvl_hook(); }

AGENT_EXPORT void uninstall_hvl() { rpc::uninstall_hvl_hook(); }

// The caller owns the text and frees it with delete[].
AGENT_EXPORT char* get_ld() { return rpc::new_ld_text(); }

}  // extern "C"
