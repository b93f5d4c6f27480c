/*
 * Keeps the Tomcat directory in the global settings object and turns each public request into a
 * CTomIun call on that directory, each under one recursive mutex. init fetches the settings clone;
 * until that succeeds stored_path is empty, so the file operations fail or do nothing.
 * install_path_locked asks the settings first, then the setup file, and stores what it finds
 * through save_tomcat_info, which locks the same mutex again and so needs it to be recursive.
 */
#include "web_server_manager_impl/CTomcatManager.h"

#include <cstdlib>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "utility/CUnixHelper.h"
#include "web_server_manager_impl/CTomIun.h"
#include "web_server_manager_impl/global_config.h"

namespace {

const int kDone = 0;
const int kFailed = 9;
const int kStatusUnsupported = 8;
const int kRestartUnsupported = 24;

// The location a failed look-up at init has always been reported with.
const char kInitSignature[] = "int CTomcatManager::init(void*)";
const char kSourceName[] = "web_server_manager_impl/tomcat_manager";
// Reported with the signature and source name as the location of a failed init lookup.
const int kInitLine = 29;

void log_lookup_failure(const void* self) {
  // Writes only when failure logging is on in the type mask; the text from FormatStr is freed
  // after writing.
  if (!(fwbase::IRunLog::ms_type_sign & fwbase::IRunLog::kFailure)) return;
  char* location = fwbase::IRunLog::FormatStr(
      "this(0x%x) %s %s(%d) CT:%s %s", static_cast<unsigned>(reinterpret_cast<std::size_t>(self)),
      kInitSignature, kSourceName, kInitLine, __DATE__, __TIME__);
  fwbase::IFWBase::instance()->run_log()->write(fwbase::IRunLog::kFailure,
                                                wsm::kGlobalConfigLookupFailed, location);
  std::free(location);
}

}  // namespace

CTomcatManager& CTomcatManager::instance() {
  static CTomcatManager manager;
  return manager;
}

CTomcatManager::~CTomcatManager() {
  if (global_config_ != nullptr) global_config_->release();
}

int CTomcatManager::init(void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A failed lookup is logged but not returned; global_config_ stays as it was.
  if (!wsm::renew_global_config(global_config_)) log_lookup_failure(this);
  return 0;
}

void CTomcatManager::release() {}

std::string CTomcatManager::get_zelmor_install_path() {
  return utility::CUnixHelper::get_zelmor_path();
}

std::string CTomcatManager::find_tomcat_install_path(IObj_GlobalConfig* config) {
  return CTomIun::find_tomcat_install_path(config, get_zelmor_install_path());
}

std::string CTomcatManager::stored_path() {
  std::string dir;
  // A failed get clears anything partly written to dir.
  if (global_config_ == nullptr || !global_config_->get_tomcat_path(dir)) dir.clear();
  return dir;
}

std::string CTomcatManager::install_path_locked() {
  std::string dir = stored_path();
  if (!dir.empty()) return dir;
  dir = find_tomcat_install_path(global_config_);
  // Only a found directory is stored; "" returns without storing.
  if (!dir.empty()) save_tomcat_info(dir.c_str());
  return dir;
}

std::string CTomcatManager::get_tomcat_install_path() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return install_path_locked();
}

int CTomcatManager::save_tomcat_info(const char* dir) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (global_config_ == nullptr || dir == nullptr) return -1;
  return global_config_->set_tomcat_path(dir) ? 0 : -1;
}

bool CTomcatManager::is_tomcat_filter_install() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = stored_path();
  return !dir.empty() && CTomIun::is_tomcat_filter_install(dir);
}

int CTomcatManager::install_tomcat_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Called to find and store the directory; the stored value is read back, so a failed store
  // leaves dir empty and gives 9.
  install_path_locked();
  std::string dir = stored_path();
  std::string install_dir = get_zelmor_install_path();
  if (dir.empty() || install_dir.empty()) return kFailed;
  return CTomIun::InitZelmorFilter(dir, install_dir) ? kDone : kFailed;
}

int CTomcatManager::uninstall_tomcat_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = stored_path();
  // No directory: nothing was installed by us, and nothing outside a
  // Tomcat tree may be touched.
  if (dir.empty()) return kDone;
  return CTomIun::UnInitZelmorFilter(dir) ? kDone : kFailed;
}

int CTomcatManager::enum_tomcat_vhost_infos(std::vector<ApacheVirtualHost>& hosts) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = stored_path();
  // The result is dropped, so 0 is returned even when server.xml does not load.
  if (!dir.empty()) CTomIun::EnumVirtualHost(global_config_, dir, hosts);
  return 0;
}

std::string CTomcatManager::get_tomcat_version() { return std::string(); }

int CTomcatManager::set_tomcat_status(const int&) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The status argument is ignored and 8 is returned whatever it holds.
  stored_path();
  return kStatusUnsupported;
}

int CTomcatManager::restart_tomcat() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  stored_path();
  return kRestartUnsupported;
}
