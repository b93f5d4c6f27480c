/*
 * Refreshes the caller's global configuration pointer, releasing the old reference before it
 * queries the global environment again.
 */
#include "web_server_manager_impl/global_config.h"

#include "frame/fwbase.h"
#include "frame/host_objects.h"

namespace wsm {

const char kGlobalConfigLookupFailed[] = "从全局环境中取得Zelmor全局配置文件设置的对象失败";

bool renew_global_config(IObj_GlobalConfig*& config) {
  if (config != nullptr) config->release();
  config = nullptr;
  ec::EC code = fwbase::IFWBase::instance()->global_env()->query(kObjGlobalConfig, config);
  // A success code that comes with a null object still counts as a failure.
  if (ec::succeeded(code) && config != nullptr) return true;
  config = nullptr;
  return false;
}

}  // namespace wsm
