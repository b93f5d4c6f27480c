// Result codes of the resource monitoring module (module byte 0x10).
#ifndef SYSTEM_RAD_RADCODES_H_
#define SYSTEM_RAD_RADCODES_H_

#include "frame/ec.h"

namespace ec {

const EC kRadOk = 0x98100000;
const EC kRadNoCommand = 0x18100001;       // no command object was passed
const EC kRadWriteSetting = 0x18100014;    // writing the setting failed
const EC kRadReadSetting = 0x18100015;     // reading the setting failed
const EC kRadReadLive = 0x18100018;        // reading the live figures failed
const EC kRadReadHistory = 0x18100019;     // reading the history failed
const EC kRadActivateFailed = 0x18100417;  // the engine threads could not be started

}  // namespace ec

#endif  // SYSTEM_RAD_RADCODES_H_
