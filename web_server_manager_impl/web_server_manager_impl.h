// The web server managers.
#ifndef WEB_SERVER_MANAGER_IMPL_WEB_SERVER_MANAGER_IMPL_H_
#define WEB_SERVER_MANAGER_IMPL_WEB_SERVER_MANAGER_IMPL_H_

#include "frame/ApacheVirtualHost.h"
#include "web_server_manager_impl/CApacheManager.h"

#endif  // WEB_SERVER_MANAGER_IMPL_WEB_SERVER_MANAGER_IMPL_H_
