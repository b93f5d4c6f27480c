/*
 * Connects the agent to a running Apache server. Discovery finds the server process and checks
 * that its executable and control program are trusted. It then records the directory, version and
 * architecture in the settings XML and writes a plug-in file loading a matching filter module.
 * Install appends an include line to the main configuration when the mark is absent and runs the
 * PHP hook; uninstall removes that line and runs the hook's removal form. A recursive mutex guards
 * each public call, since the calls nest, and version_ and arch_ cache the stored values.
 */
#include "web_server_manager_impl/CApacheManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "utility/CAtomicFile.h"
#include "utility/CUnixHelper.h"
#include "utility/CXmlEx.h"
#include "utility/open_regular.h"
#include "web_server_manager_impl/apache_discovery.h"
#include "web_server_manager_impl/global_config.h"
#include "web_server_manager_impl/program.h"

namespace {

// What the settings file holds for values not found yet.
const char kPathPlaceholder[] = "ApachePath";
const char kVersionPlaceholder[] = "ApacheVersion";
const char kArchPlaceholder[] = "ApacheArch";

// Relative to the install directory; settings_file puts that directory in front.
const char kSettingsFile[] = "/config/other/zelmor_config_other.xml";
const char kPathKey[] = "//config/apache_path";
const char kVersionKey[] = "//config/apache_version";
const char kArchKey[] = "//config/apache_arch";

// Apache's main configuration file: apache2.conf in the configuration
// directory on hosts laid out like this one, conf/httpd.conf otherwise.
const char kDebianMainConf[] = "/etc/apache2/apache2.conf";
const char kDebianMainName[] = "/apache2.conf";
const char kMainName[] = "/conf/httpd.conf";
// A main configuration file above this size is refused rather than read.
const std::size_t kMaxConfigSize = 16 * 1024 * 1024;
// Mode passed to every CAtomicFile::replace here; with kExact the plug-in file gets it as is.
const mode_t kPluginConfMode = 0644;

const char kServerProcess[] = "httpd";
const char kDebianServerProcess[] = "apache2";
const char kPhpFpm[] = "php-fpm";
const char kRestartScript[] = "./apache_restart.sh";

std::string settings_file() { return utility::CUnixHelper::get_zelmor_path() + kSettingsFile; }

std::string main_config_file(const std::string& dir) {
  // Decided by a fixed path on this host, not by dir. For example, dir /etc/apache2 gives
  // /etc/apache2/apache2.conf, while dir /usr/local/apache gives /usr/local/apache/conf/httpd.conf
  // when that fixed file is unreadable.
  if (::access(kDebianMainConf, R_OK) == 0) return dir + kDebianMainName;
  return dir + kMainName;
}

// The whole file, when it is a regular file of at most kMaxConfigSize
// bytes that can be read.
bool read_config(const std::string& path, std::string& content) {
  return utility::read_regular(path, kMaxConfigSize, content);
}

std::string host_machine() {
  struct utsname name;
  // An empty machine name is what choose_filter_module receives when uname fails.
  if (::uname(&name) != 0) return std::string();
  return name.machine;
}

// The filter module for the stored Apache, when one fits it and its file
// is in the install directory; empty otherwise.
std::string usable_module(const std::string& install_dir, const std::string& version,
                          const std::string& arch) {
  std::string module = apache::choose_filter_module(host_machine(), version, arch);
  if (module.empty()) return module;
  struct stat info;
  // stat follows symbolic links; a missing file, or a directory of that name, yields no module.
  if (::stat((install_dir + "/" + module).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::string();
  return module;
}

// The plug-in configuration file loads `module`, or nothing when it is
// empty (a LoadModule line naming no usable file would stop Apache).
bool write_plugin_conf(const std::string& install_dir, const std::string& module) {
  // The file is rewritten even when empty, so a LoadModule line for an earlier module does not
  // remain.
  std::string content =
      module.empty() ? std::string() : apache::load_module_line(install_dir, module);
  return utility::CAtomicFile::replace(apache::plugin_conf_path(install_dir), content,
                                       kPluginConfMode, utility::CAtomicFile::ModeRule::kExact);
}

// The PHP hook for Apache; an empty directory is left out of the words
// rather than passed as "".
int run_apache_hook(std::vector<std::string> arguments, const std::string& dir) {
  // The hook's own result is never looked at; 0 is returned whatever happens.
  arguments.insert(arguments.begin(), "apache");
  if (!dir.empty()) arguments.push_back(dir);
  wsm::run_php_hook(arguments);
  return 0;
}

}  // namespace

CApacheManager& CApacheManager::instance() {
  // Function-local static: built on first call and shared by every caller afterwards.
  static CApacheManager manager;
  return manager;
}

CApacheManager::CApacheManager() : default_port_(0), global_config_(nullptr) {}

// Clearing the caches makes the next get_apache_version read the settings again. A failed global
// configuration lookup is logged, yet 0 is still returned.
int CApacheManager::init(void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  version_.clear();
  arch_.clear();
  if (!wsm::renew_global_config(global_config_))
    FW_LOG_FAILURE(this, wsm::kGlobalConfigLookupFailed);
  return 0;
}

void CApacheManager::release() {}

int CApacheManager::default_port() const { return default_port_; }

std::string CApacheManager::get_apache_install_path() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string path;
  // Without a config object, or with an empty or placeholder path, no directory is known yet, so
  // discovery runs once.
  if (global_config_ != nullptr) global_config_->get_apache_path(path);
  if (!path.empty() && path != kPathPlaceholder) return path;
  if (!add_apache_plugin()) return std::string();
  path.clear();
  // Read again because discovery may have stored a directory.
  if (global_config_ != nullptr) global_config_->get_apache_path(path);
  // A directory that could not be stored is no directory.
  return path == kPathPlaceholder ? std::string() : path;
}

bool CApacheManager::add_apache_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // One process listing serves both name searches.
  std::string processes = wsm::process_list();
  apache::PsProcess process;
  // The apache2 name is tried only when no httpd process is found.
  if (!apache::find_last_process(processes, kServerProcess, process) &&
      !apache::find_last_process(processes, kDebianServerProcess, process))
    return false;
  std::string exe;
  if (!wsm::trusted_process_executable(process.pid, exe)) {
    std::string text = "Apache: 进程 " + process.pid + " 的程序不属于root或可被他人修改, 不采用";
    FW_LOG_FAILURE(this, text.c_str());
    return false;
  }
  apache::Layout layout;
  // choose_layout derives the directory and the control program from the executable's path; on
  // false nothing is stored.
  if (!apache::choose_layout(exe, layout)) return false;
  // Root runs the control program found beside the executable: it must be
  // as trustworthy as the executable itself.
  if (!wsm::trusted_by_root(layout.control)) {
    std::string text = "Apache: 进程 " + process.pid + " 的控制程序 " + layout.control +
                       " 不存在, 不属于root或可被他人修改, 不采用";
    FW_LOG_FAILURE(this, text.c_str());
    return false;
  }
  // Takes a fresh listing. A layout flagged refused_with_php_fpm is given up while any php-fpm
  // process runs.
  if (layout.refused_with_php_fpm && apache::any_process_with(wsm::process_list(), kPhpFpm))
    return false;

  std::string settings = settings_file();
  // The directory is stored before the version probe, so it stays stored even when a later step
  // fails.
  utility::CXmlEx::write_xml_node(settings, kPathKey, layout.dir);
  std::string report;
  // run_program's result is ignored; a failed run just leaves less text for the two parsers.
  wsm::run_program({layout.control, "-V"}, &report, true);
  std::string version = apache::parse_server_version(report);
  std::string arch = apache::parse_architecture(report);
  utility::CXmlEx::write_xml_node(settings, kVersionKey, version);
  utility::CXmlEx::write_xml_node(settings, kArchKey, arch);
  // Drops the caches so get_apache_version picks up the values just stored.
  version_.clear();
  arch_.clear();

  std::string install_dir = utility::CUnixHelper::get_zelmor_path();
  // When no module fits, an empty plug-in file is still written, so true here does not mean a
  // module is loaded.
  if (!write_plugin_conf(install_dir, usable_module(install_dir, version, arch))) {
    std::string text = "Apache: 无法写入 " + apache::plugin_conf_path(install_dir);
    FW_LOG_FAILURE(this, text.c_str());
    return false;
  }
  return true;
}

int CApacheManager::get_apache_version_and_arch(std::string& version, std::string& arch) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Called for its side effect: when no directory is known, discovery runs and stores version and
  // architecture.
  get_apache_install_path();
  std::string settings = settings_file();
  std::string stored_version;
  std::string stored_arch;
  // 2 when either stored value cannot be read; placeholders come back as empty strings.
  if (!utility::CXmlEx::read_xml_node(settings, kVersionKey, stored_version) ||
      !utility::CXmlEx::read_xml_node(settings, kArchKey, stored_arch))
    return 2;
  version = stored_version == kVersionPlaceholder ? std::string() : stored_version;
  arch = stored_arch == kArchPlaceholder ? std::string() : stored_arch;
  return 0;
}

std::string CApacheManager::get_apache_version() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Refetched while either cache is empty. For example, version 2.4.57 with arch 64-bit gives
  // "v2.4.57 64-bit".
  if (version_.empty() || arch_.empty()) {
    if (get_apache_version_and_arch(version_, arch_) != 0) return std::string();
  }
  return "v" + version_ + " " + arch_;
}

int CApacheManager::install_apache_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = get_apache_install_path();
  // 3 when no Apache directory is known or can be found; each later failure returns 2.
  if (dir.empty()) return 3;
  std::string main_conf = main_config_file(dir);
  std::string content;
  if (!read_config(main_conf, content)) {
    std::string text = "Apache: 无法读取配置文件 " + main_conf;
    FW_LOG_FAILURE(this, text.c_str());
    return 2;
  }
  std::string install_dir = utility::CUnixHelper::get_zelmor_path();
  std::string version;
  std::string arch;
  std::string module;
  // module stays empty when the stored values cannot be read, and the check below reports that.
  if (get_apache_version_and_arch(version, arch) == 0)
    module = usable_module(install_dir, version, arch);
  if (module.empty()) {
    std::string text = "Apache: 没有适合版本 '" + version + "' " + arch + " 的过滤模块文件";
    FW_LOG_FAILURE(this, text.c_str());
    return 2;
  }
  std::string plugin_conf;
  std::string load_line = apache::load_module_line(install_dir, module);
  // By short-circuit, write_plugin_conf runs only when the plug-in file cannot be read or differs
  // from the expected LoadModule line.
  if ((!read_config(apache::plugin_conf_path(install_dir), plugin_conf) ||
       plugin_conf != load_line) &&
      !write_plugin_conf(install_dir, module)) {
    std::string text = "Apache: 无法写入 " + apache::plugin_conf_path(install_dir);
    FW_LOG_FAILURE(this, text.c_str());
    return 2;
  }
  // kIncludeMark anywhere in the file counts as installed, so repeated installs append nothing.
  if (content.find(apache::kIncludeMark) == std::string::npos) {
    content += "\n" + apache::include_line(install_dir);
    std::string why;
    // kKeepTarget keeps the main configuration's owner and mode, and a failed write leaves the old
    // file whole.
    if (!utility::CAtomicFile::replace(main_conf, content, kPluginConfMode,
                                       utility::CAtomicFile::ModeRule::kKeepTarget, &why)) {
      std::string text = "Apache: 无法写入配置文件 " + main_conf + ": " + why;
      FW_LOG_FAILURE(this, text.c_str());
      return 2;
    }
  }
  // The install ends with the PHP hook's value, which run_apache_hook gives as 0.
  return install_apache_php_secmod(dir);
}

int CApacheManager::uninstall_apache_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = get_apache_install_path();
  // 3 without a directory; the PHP hook below still runs, with no directory word.
  int result = dir.empty() ? 3 : 0;
  if (result == 0) {
    std::string main_conf = main_config_file(dir);
    std::string content;
    std::string why;
    // An unreadable configuration gives 2. A readable one is rewritten only when remove_first
    // found the include line, so a configuration without that line counts as success.
    if (!read_config(main_conf, content)) {
      why = "无法读取";
      result = 2;
    } else if (apache::remove_first(
                   content, apache::include_line(utility::CUnixHelper::get_zelmor_path())) &&
               !utility::CAtomicFile::replace(main_conf, content, kPluginConfMode,
                                              utility::CAtomicFile::ModeRule::kKeepTarget, &why)) {
      result = 2;
    }
    if (result == 2) {
      std::string text = "Apache: 配置文件 " + main_conf + " 未改写: " + why;
      FW_LOG_FAILURE(this, text.c_str());
    }
  }
  // Runs whatever the result, even when the configuration was left unchanged.
  uninstall_apache_php_secmod(dir);
  return result;
}

// Takes no lock and never starts discovery; an empty or placeholder directory, or an unreadable
// configuration, gives false.
bool CApacheManager::plugin_included(const std::string& dir) {
  if (dir.empty() || dir == kPathPlaceholder) return false;
  std::string content;
  return read_config(main_config_file(dir), content) &&
         content.find(apache::kIncludeMark) != std::string::npos;
}

int CApacheManager::restart_apache() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // 0 only when the script, found relative to the current directory, exits cleanly.
  return wsm::exited_cleanly(wsm::run_program({kRestartScript})) ? 0 : 1;
}

int CApacheManager::save_path_to_xml(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (global_config_ == nullptr) return -1;
  // A null path is stored as an empty string. A failed store is only logged and still returns 0;
  // -1 comes only when there is no config object.
  if (!global_config_->set_apache_path(path != nullptr ? path : "")) {
    FW_LOG_FAILURE(this, "Apache: 无法保存Apache配置目录");
  }
  return 0;
}

int CApacheManager::set_apache_status(const int&) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return 0;
}

bool CApacheManager::apache_is_running() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return apache::any_process_with(wsm::process_list(), kServerProcess);
}

int CApacheManager::enable_apache_service() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return wsm::run_program({"service", kServerProcess, "start"});
}

int CApacheManager::disable_apache_service() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return wsm::run_program({"service", kServerProcess, "stop"});
}

int CApacheManager::is_apache_filter_install() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return 0;
}

int CApacheManager::install_filter_module(const FILE*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return 0;
}

// Hook words: "apache", "1", then dir when it is not empty.
int install_apache_php_secmod(std::string dir) { return run_apache_hook({"1"}, dir); }

// Hook words: "apache", "2", "0", then dir when it is not empty.
int uninstall_apache_php_secmod(std::string dir) { return run_apache_hook({"2", "0"}, dir); }
