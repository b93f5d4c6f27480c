// The one look-up every web server manager makes at init: the agent's
// global configuration object, through which the stored server paths are
// read and written.
#ifndef WEB_SERVER_MANAGER_IMPL_GLOBAL_CONFIG_H_
#define WEB_SERVER_MANAGER_IMPL_GLOBAL_CONFIG_H_

class IObj_GlobalConfig;

namespace wsm {

// What a manager logs when the look-up fails.
extern const char kGlobalConfigLookupFailed[];

// Releases `config` when it is set, then looks up "obj.m.global.config"
// again into it. False, with `config` null, when the look-up fails.
bool renew_global_config(IObj_GlobalConfig*& config);

}  // namespace wsm

#endif  // WEB_SERVER_MANAGER_IMPL_GLOBAL_CONFIG_H_
