// Result codes of the web server manager module (module byte 0x20).
#ifndef WEB_SERVER_MANAGER_RPC_WEBCODES_H_
#define WEB_SERVER_MANAGER_RPC_WEBCODES_H_

#include "frame/ec.h"

namespace ec {

const EC kWebOk = 0x98200000;
const EC kWebNoCommand = 0x18200001;        // no command object was passed
const EC kWebWriteSites = 0x18200002;       // the site list could not be stored
const EC kWebEnumFailed = 0x18200003;       // the server's sites could not be listed
const EC kWebUninstallApache = 0x18200004;  // removing the Apache protection failed
const EC kWebInstallApache = 0x18200005;    // installing the Apache protection failed
const EC kWebRestartApache = 0x18200006;    // restarting Apache failed
const EC kWebNoApacheVersion = 0x18200008;  // no Apache version known
const EC kWebNoNginxVersion = 0x1820000D;   // no Nginx version known
const EC kWebRestartNginx = 0x1820000E;     // restarting Nginx (or the other server) failed
const EC kWebUninstallNginx = 0x1820000F;   // removing the Nginx (or other) protection failed
const EC kWebReloadNginx = 0x18200010;      // finding Nginx again failed
const EC kWebInstallNginx = 0x18200011;     // installing the Nginx (or other) protection failed
const EC kWebNoTomcatVersion = 0x18200012;  // no Tomcat version known
const EC kWebRestartTomcat = 0x18200013;    // restarting Tomcat failed
const EC kWebUninstallTomcat = 0x18200014;  // removing the Tomcat protection failed
const EC kWebInstallTomcat = 0x18200015;    // installing the Tomcat protection failed

}  // namespace ec

#endif  // WEB_SERVER_MANAGER_RPC_WEBCODES_H_
