// The result codes of the agent's web server manager interface (module
// 0x20) that the console tells apart.
#ifndef CONSOLE_WEBCODES_H_
#define CONSOLE_WEBCODES_H_

#include "frame/ec.h"

namespace ec {

const EC kWebOk = 0x98200000;
const EC kWebNoCommand = 0x18200001;
const EC kWebEnumFailed = 0x18200003;
const EC kWebApacheUninstall = 0x18200004;
const EC kWebApacheInstall = 0x18200005;
const EC kWebApacheRestart = 0x18200006;
const EC kWebApacheNoVersion = 0x18200008;
const EC kWebNginxNoVersion = 0x1820000D;
const EC kWebRestart = 0x1820000E;    // Nginx or the other servers
const EC kWebUninstall = 0x1820000F;  // Nginx or the other servers
const EC kWebNginxReload = 0x18200010;
const EC kWebInstall = 0x18200011;  // Nginx or the other servers
const EC kWebTomcatNoVersion = 0x18200012;
const EC kWebTomcatRestart = 0x18200013;
const EC kWebTomcatUninstall = 0x18200014;
const EC kWebTomcatInstall = 0x18200015;

}  // namespace ec

#endif  // CONSOLE_WEBCODES_H_
