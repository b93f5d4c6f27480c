#include "web_server_manager_impl/CApacheManager.h"

#include "frame/fwbase.h"
#include "frame/host_objects.h"

namespace {

// What the settings file holds for an Apache directory not found yet.
const char kPathPlaceholder[] = "ApachePath";

}  // namespace

CApacheManager& CApacheManager::instance() {
  static CApacheManager manager;
  return manager;
}

CApacheManager::CApacheManager() : default_port_(0), global_config_(nullptr) {}

int CApacheManager::init(void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (global_config_ != nullptr) global_config_->release();
  global_config_ = nullptr;
  ec::EC code =
      fwbase::IFWBase::instance()->global_env()->query(kObjGlobalConfig, global_config_);
  if (ec::failed(code) || global_config_ == nullptr) {
    global_config_ = nullptr;
    FW_LOG_FAILURE(this, "从全局环境中取得Zelmor全局配置文件设置的对象失败");
  }
  return 0;
}

void CApacheManager::release() {}

int CApacheManager::default_port() const { return default_port_; }

std::string CApacheManager::get_apache_install_path() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string path;
  if (global_config_ != nullptr) global_config_->get_apache_path(path);
  if (!path.empty() && path != kPathPlaceholder) return path;
  if (!add_apache_plugin()) return std::string();
  path.clear();
  if (global_config_ != nullptr) global_config_->get_apache_path(path);
  return path;
}

// Discovery and the other operations follow in this file.
bool CApacheManager::add_apache_plugin() { return false; }
