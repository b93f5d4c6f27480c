// Stands in for the data service client's set-up and tear-down while the
// client is not in the tree (CMakeLists adds this file only then): nothing
// is sent, so there is nothing to set up.
#include "system_rad/CSendData.h"

bool CSendData::init() { return true; }
void CSendData::release() {}
