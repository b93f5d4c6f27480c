// What the plug-in's plain exports install_hvl, uninstall_hvl and get_ld
// do, for outside callers that do not speak RPC. Working-directory
// relative, like the rest of the plug-in: the host runs in the install
// directory.
#ifndef WEB_SERVER_MANAGER_RPC_PLAINEXPORTS_H_
#define WEB_SERVER_MANAGER_RPC_PLAINEXPORTS_H_

#include <string>
#include <vector>

#include "frame/ApacheVirtualHost.h"

namespace rpc {

// Runs the PHP security module hook of Apache (install, or uninstall)
// with the stored Apache configuration directory, whatever text is stored
// (the placeholder, or "" when the settings cannot be read).
void install_hvl_hook();
void uninstall_hvl_hook();

// `name` cut before its first ":" ("*:8080" gives "*").
std::string host_remove_port(const std::string& name);
// Each record's server name without its port, followed by ",".
std::string server_names_text(const std::vector<ApacheVirtualHost>& hosts);
// server_names_text of the Apache virtual hosts as a new zero-terminated
// text (array new; the caller deletes it with delete[]), or null when the
// enumeration fails or the text is empty.
char* new_ld_text();

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_PLAINEXPORTS_H_
