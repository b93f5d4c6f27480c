/*
 * Drives the Nginx protection through one singleton whose public operations lock one recursive
 * mutex, so they can call one another while holding it. Discovery finds the master process, checks
 * its executable and its control program, reads version and architecture from Nginx's own reports,
 * fetches the protected build, keeps a backup and stores prefix, version and architecture in the
 * settings file. Install and uninstall compare the MD5 of the replaced executable with the
 * recorded hash, stop Nginx, copy the build or the backup over it and run the PHP hooks. Outside
 * programs run through wsm::run_program, each with its own child environment.
 */
#include "web_server_manager_impl/CNginxManager.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "utility/CAtomicFile.h"
#include "utility/CStr.h"
#include "utility/CUnixHelper.h"
#include "utility/CXmlEx.h"
#include "utility/md5wrapper.h"
#include "web_server_manager_impl/global_config.h"
#include "web_server_manager_impl/nginx_discovery.h"
#include "web_server_manager_impl/other_files.h"
#include "web_server_manager_impl/program.h"

namespace {

// What the settings file holds for values not found yet.
const char kPathPlaceholder[] = "NginxPath";
const char kVersionPlaceholder[] = "NginxVersion";
const char kArchPlaceholder[] = "NginxArch";

// Relative to install_dir(); the three keys are node paths that CXmlEx reads and writes.
const char kSettingsFile[] = "/config/other/zelmor_config_other.xml";
const char kPathKey[] = "//config/nginx_path";
const char kVersionKey[] = "//config/nginx_version";
const char kArchKey[] = "//config/nginx_arch";

// The manager's files below the install directory.
const char kWorkDir[] = "/nginx";
const char kBuildDir[] = "/nginx/bin";
const char kBuild[] = "/nginx/bin/nginx";
const char kBackupDir[] = "/nginx/backup";
const char kBackup[] = "/nginx/backup/nginx.bak";
const char kHashFile[] = "/nginx/md5";
const char kProfile[] = "/nginx/nginx_profile";
const mode_t kWorkDirMode = 0644;
const mode_t kExecutableMode = 0755;
const mode_t kProfileMode = 0644;

// Nginx's files below its prefix.
const char kExecutable[] = "/sbin/nginx";
const char kWrappedExecutable[] = "/sbin/.nginx.bin";
const char kPidFile[] = "/logs/nginx.pid";

// Outside programs, relative to the working directory (the install
// directory).
const char kUpdater[] = "./ZMUpdate";
const char kFileType[] = "./tool/file";
const char kPhpBundleDir[] = "/phpstudy";

// stop_nginx_server removes each of these with rm -rf after Nginx has been stopped.
const char* const kSharedMemoryLeftovers[] = {
    "/dev/shm/background_protect_shared_data_storage",
    "/dev/shm/monitor_conn_shared_data_storage",
    "/dev/shm/monitor_request_shared_data_storage",
    "/dev/shm/multi_thread_protect_shared_data_storage",
    "/dev/shm/peer_shared_data_storage",
    "/dev/shm/web_log_shared_data_storage",
};

// Return codes of install, uninstall and restart, as the header gives them.
const int kDone = 0;
const int kCannotStop = 9;
const int kRestartFailed = 24;
// A hash line or a pid file line longer than this is not one.
const std::size_t kMaxHashLine = 127;
const std::size_t kMaxPidLine = 63;
// How long stop waits for a signalled master process to exit, so that a
// start right after it finds the ports free and the executable unused.
const std::chrono::seconds kExitWait(10);
const std::chrono::milliseconds kExitPoll(20);

std::string install_dir() { return utility::CUnixHelper::get_zelmor_path(); }

std::string settings_file() { return install_dir() + kSettingsFile; }

// stat follows links, so a dangling link counts as missing.
bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first line of a regular file, at most `limit` bytes, trimmed; "" when
// it cannot be read.
std::string first_line(const std::string& path, std::size_t limit) {
  std::string line;
  if (!other::read_first_line(path, limit, line)) return std::string();
  utility::CStr::trim(line);
  return line;
}

// The recorded hash of the protected build; "" when there is none.
std::string recorded_hash() { return first_line(install_dir() + kHashFile, kMaxHashLine); }

// Compared with the first trimmed line of the hash file, so both must use md5wrapper's text form.
std::string file_hash(const std::string& path) {
  utility::md5wrapper md5;
  return md5.getHashFromFile(path);
}

// The child environment for the agent's own builds and tools, which find
// their libraries in the install directory.
std::vector<std::string> with_agent_libraries() { return {"LD_LIBRARY_PATH=" + install_dir()}; }

// The host's Nginx reports on itself with the libraries it was built for.
std::vector<std::string> without_agent_libraries() { return {"LD_LIBRARY_PATH"}; }

// The standard output and error of `words`; "" when it cannot be run.
std::string report_of(const std::vector<std::string>& words, std::vector<std::string> environment) {
  std::string output;
  wsm::ProgramOptions options;
  options.output = &output;
  options.errors_to_output = true;
  options.environment = std::move(environment);
  // -1 means the program could not be run; any partial output is dropped, so callers parse an
  // empty report.
  if (wsm::run_program(words, options) == -1) output.clear();
  return output;
}

void log_failure(const void* where, const std::string& text) {
  FW_LOG_FAILURE(where, ("Nginx: " + text).c_str());
}

// Whether `pid` names a process that has not exited: one that exists and
// is not a zombie waiting for its parent.
bool running(pid_t pid) {
  // Signal 0 only tests for existence; EPERM still means the process exists, owned by another
  // user.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // /proc/<pid>/stat reads "pid (name) state ...": the last ')' ends the name even when the name
  // holds ')', so ") Z" after it marks a zombie. Example: "812 (nginx) S ..." gives ") S", still
  // running. An unreadable stat file also counts as running.
  std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat", 512);
  std::size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || stat.compare(name_end, 3, ") Z") != 0;
}

// Whether `pid` is gone within kExitWait.
bool wait_until_gone(pid_t pid) {
  // Polls every 20 ms for up to 10 s, about 500 checks; the steady clock keeps wall-clock changes
  // from shortening or stretching the wait.
  auto deadline = std::chrono::steady_clock::now() + kExitWait;
  while (running(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kExitPoll);
  }
  return true;
}

}  // namespace

CNginxManager& CNginxManager::instance() {
  // Built on first call; the static's construction is thread-safe in C++11 and later.
  static CNginxManager manager;
  return manager;
}

CNginxManager::~CNginxManager() {
  if (global_config_ != nullptr) global_config_->release();
}

int CNginxManager::init(void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // init still returns 0 after a failed look-up; with no config object, path look-ups give "" and
  // save_path_to_xml gives -1.
  if (!wsm::renew_global_config(global_config_))
    FW_LOG_FAILURE(this, wsm::kGlobalConfigLookupFailed);
  return 0;
}

void CNginxManager::release() {}

bool CNginxManager::find_nginx_install_path() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string pid;
  // Whether /phpstudy exists is passed along with the process list; no master found means nothing
  // is fetched or written.
  if (!nginx::find_master_pid(wsm::process_list(), is_directory(kPhpBundleDir), pid)) return false;
  // The link of /proc names the running image itself, never a symbolic
  // link, so no second resolution is needed.
  std::string exe;
  if (!wsm::trusted_process_executable(pid, exe)) {
    log_failure(this, "进程 " + pid + " 的程序不属于root或可被他人修改, 不采用");
    return false;
  }
  std::string prefix;
  // The control program checked and run below is prefix + "/sbin/nginx", which need not be the
  // running image exe.
  if (!nginx::prefix_of(exe, prefix)) return false;
  std::string control = prefix + kExecutable;
  if (!wsm::trusted_by_root(control)) {
    log_failure(this, control + " 不存在, 不属于root或可被他人修改, 不采用");
    return false;
  }
  // The host's -V report is read without the agent's libraries; a build with added modules is
  // rejected before anything is fetched or copied.
  if (nginx::has_added_modules(
          nginx::configure_arguments(report_of({control, "-V"}, without_agent_libraries())))) {
    log_failure(this, exe + " 编译时加入了其他模块, 不支持");
    return false;
  }
  std::string version;
  if (!nginx::parse_version(report_of({control, "-v"}, without_agent_libraries()), version)) {
    log_failure(this, "无法读取 " + control + " 的版本");
    return false;
  }
  std::string arch;
  std::string type_report;
  wsm::ProgramOptions options;
  options.output = &type_report;
  options.quiet_errors = true;
  options.environment = with_agent_libraries();
  // The exit status is ignored: an empty or unusable report makes parse_arch fail below. Unlike
  // report_of, errors are not merged into the output.
  wsm::run_program({kFileType, exe}, options);
  if (!nginx::parse_arch(type_report, exe, arch)) {
    log_failure(this, "无法读取 " + exe + " 的体系结构");
    return false;
  }
  // The build is fetched before the backup is taken, because keep_backup compares the running
  // image with the recorded hash and the build, so that a host already running the protected build
  // does not overwrite the backup.
  if (!fetch_build(version, arch)) return false;
  keep_backup(exe);

  // Reached only after a successful fetch; the write results are not checked, so a failed write
  // leaves the placeholder, which get_nginx_install_path turns into "".
  std::string settings = settings_file();
  utility::CXmlEx::write_xml_node(settings, kPathKey, prefix);
  utility::CXmlEx::write_xml_node(settings, kVersionKey, version);
  utility::CXmlEx::write_xml_node(settings, kArchKey, arch);
  return write_profile(exe);
}

bool CNginxManager::fetch_build(const std::string& version, const std::string& arch) {
  std::string dir = install_dir();
  // An existing hash file stands for a fetched build, so the updater does not run again while that
  // file remains.
  if (exists(dir + kHashFile)) return true;
  ::mkdir((dir + kWorkDir).c_str(), kWorkDirMode);
  ::mkdir((dir + kBuildDir).c_str(), kWorkDirMode);
  ::mkdir((dir + kBackupDir).c_str(), kWorkDirMode);
  wsm::ProgramOptions options;
  options.environment = with_agent_libraries();
  // Install later refuses unless the file at kBuild matches the hash in kHashFile, whatever the
  // updater leaves behind.
  int status = wsm::run_program({kUpdater, "2", version, arch}, options);
  if (!wsm::exited_cleanly(status)) {
    log_failure(this, std::string("无法取得版本 ") + version + " " + arch + " 的防护程序");
    return false;
  }
  ::chmod((dir + kBuild).c_str(), kExecutableMode);
  return true;
}

void CNginxManager::keep_backup(const std::string& exe) {
  // Once the protected build is in place, the running executable is that
  // build: copying it would overwrite the only copy of the host's own.
  std::string dir = install_dir();
  std::string hash = file_hash(exe);
  if (hash == recorded_hash() || (is_regular(dir + kBuild) && hash == file_hash(dir + kBuild)))
    return;
  ::mkdir((dir + kWorkDir).c_str(), kWorkDirMode);
  ::mkdir((dir + kBackupDir).c_str(), kWorkDirMode);
  std::string backup = dir + kBackup;
  // A failed copy is logged but does not stop discovery: the settings and the profile are still
  // written.
  if (!utility::CUnixHelper::cp_file(exe.c_str(), backup.c_str())) {
    log_failure(this, "无法备份 " + exe);
    return;
  }
  ::chmod(backup.c_str(), kExecutableMode);
}

bool CNginxManager::write_profile(const std::string& exe) {
  std::vector<std::string> arguments;
  // Here exe runs with the agent's libraries, unlike the -V check in discovery; ext_line splits
  // the configure arguments into separate words for profile_text.
  utility::CStr::ext_line(
      arguments, nginx::configure_arguments(report_of({exe, "-V"}, with_agent_libraries())));
  std::string profile = install_dir() + kProfile;
  std::string why;
  // On failure `why` receives the reason, which goes into the log.
  if (!utility::CAtomicFile::replace(profile, nginx::profile_text(arguments), kProfileMode,
                                     utility::CAtomicFile::ModeRule::kUmask, &why)) {
    log_failure(this, "无法写入 " + profile + ": " + why);
    return false;
  }
  return true;
}

std::string CNginxManager::_get_nginx_install_path() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string path;
  // A failed read clears path; with no config object path also stays "", which callers treat as no
  // prefix because it is not the placeholder.
  if (global_config_ != nullptr && !global_config_->get_nginx_path(path)) path.clear();
  return path;
}

std::string CNginxManager::get_nginx_install_path() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string path = _get_nginx_install_path();
  // Only the placeholder starts discovery, so discovery runs again on each call until a prefix is
  // stored.
  if (path != kPathPlaceholder) return path;
  if (!find_nginx_install_path()) return std::string();
  path = _get_nginx_install_path();
  // A prefix that could not be stored is no prefix.
  return path == kPathPlaceholder ? std::string() : path;
}

// Locked through _get_nginx_install_path; every caller already holds mutex_, which the recursive
// mutex allows.
std::string CNginxManager::stored_prefix() {
  std::string path = _get_nginx_install_path();
  return path == kPathPlaceholder ? std::string() : path;
}

std::string CNginxManager::get_nginx_version() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string settings = settings_file();
  std::string version;
  std::string arch;
  // Example: version 1.20.1 and arch x86_64 give "v1.20.1 x86_64"; either value missing or still
  // its placeholder gives "".
  if (!utility::CXmlEx::read_xml_node(settings, kVersionKey, version) ||
      !utility::CXmlEx::read_xml_node(settings, kArchKey, arch) || version == kVersionPlaceholder ||
      arch == kArchPlaceholder)
    return std::string();
  return "v" + version + " " + arch;
}

int CNginxManager::save_path_to_xml(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (global_config_ == nullptr) return -1;
  // A null path is stored as "".
  return global_config_->set_nginx_path(path != nullptr ? path : "") ? 0 : -1;
}

std::string CNginxManager::replaced_executable(const std::string& prefix) {
  std::string wrapped = prefix + kWrappedExecutable;
  // When .nginx.bin exists, that file is the one hashed and replaced instead of sbin/nginx.
  return exists(wrapped) ? wrapped : prefix + kExecutable;
}

bool CNginxManager::nginx_plugin_used() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string prefix = stored_prefix();
  std::string hash = recorded_hash();
  if (prefix.empty() || hash.empty()) return false;
  // Without a known prefix or hash the plugin counts as not used: uninstall does nothing, and
  // install goes on to its checks.
  return file_hash(replaced_executable(prefix)) == hash;
}

int CNginxManager::install_nginx_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (nginx_plugin_used()) return kDone;
  // Nginx is stopped only when the build it is to run afterwards is here
  // and whole.
  std::string build = install_dir() + kBuild;
  std::string hash = recorded_hash();
  // Example: a hash file with no build, or a build changed since the fetch, returns 9 with Nginx
  // still running.
  if (hash.empty() || !is_regular(build) || file_hash(build) != hash) {
    log_failure(this, "防护程序 " + build + " 或其校验值不存在或不一致, 不安装");
    return kCannotStop;
  }
  // On success Nginx is left stopped here, unlike uninstall, which starts it again.
  if (!stop_nginx_server()) return kCannotStop;
  int result = put_in_place(build, stored_prefix());
  if (result != kDone) return result;
  install_nginx_php_secmod();
  return kDone;
}

int CNginxManager::uninstall_nginx_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!nginx_plugin_used()) return kDone;
  std::string backup = install_dir() + kBackup;
  // With no backup there is nothing to put back, so Nginx is left running and 9 is returned.
  if (!is_regular(backup)) {
    log_failure(this, "备份 " + backup + " 不存在, 不卸载");
    return kCannotStop;
  }
  if (!stop_nginx_server()) return kCannotStop;
  int result = put_in_place(backup, stored_prefix());
  if (result != kDone) return result;
  uninstall_nginx_php_secmod();
  start_nginx_server();
  return kDone;
}

int CNginxManager::put_in_place(const std::string& source, const std::string& prefix) {
  std::string target = replaced_executable(prefix);
  if (!utility::CUnixHelper::cp_file(source.c_str(), target.c_str())) {
    log_failure(this, "无法复制 " + source + " 到 " + target);
    // Nginx is started again before 9 is returned, so this failure path does not leave it stopped.
    start_nginx_server();
    return kCannotStop;
  }
  ::chmod(target.c_str(), kExecutableMode);
  return kDone;
}

bool CNginxManager::reload_nginx_plugin() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ::rmdir((install_dir() + kWorkDir).c_str());
  return find_nginx_install_path();
}

bool CNginxManager::start_nginx_server() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string prefix = stored_prefix();
  if (prefix.empty()) return false;
  std::string control = prefix + kExecutable;
  // The control program is checked at every start, not only during discovery.
  if (!wsm::trusted_by_root(control)) {
    log_failure(this, control + " 不存在, 不属于root或可被他人修改, 不启动");
    return false;
  }
  wsm::ProgramOptions options;
  options.environment = with_agent_libraries();
  // The exit status is not checked: true only means a start was attempted.
  wsm::run_program({control}, options);
  return true;
}

bool CNginxManager::stop_nginx_server() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string prefix = stored_prefix();
  if (prefix.empty()) return false;
  std::string pid_file = prefix + kPidFile;
  // With no pid file, every process named nginx is killed with SIGKILL, not only the one under
  // this prefix.
  if (!exists(pid_file)) {
    wsm::run_program({"killall", "-9", "nginx"});
  } else {
    std::string line = first_line(pid_file, kMaxPidLine);
    pid_t pid = 0;
    if (!nginx::parse_pid(line, pid)) {
      log_failure(this, pid_file + " 中没有有效的进程号");
      return false;
    }
    // SIGQUIT asks the master to shut down gracefully. When kill fails, there is no wait; a wait
    // that times out is logged, but stop still returns true.
    if (::kill(pid, SIGQUIT) == 0 && !wait_until_gone(pid))
      log_failure(this, "进程 " + line + " 未在等待时间内退出");
  }
  // Runs after a SIGKILL or a timed-out wait as well.
  for (const char* leftover : kSharedMemoryLeftovers) wsm::run_program({"rm", "-rf", leftover});
  return true;
}

int CNginxManager::restart_nginx() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A failed stop skips the start, so no stored prefix or a bad pid file leaves Nginx as it was.
  if (!stop_nginx_server() || !start_nginx_server()) return kRestartFailed;
  return kDone;
}

// The status is ignored; always reports done.
int CNginxManager::set_nginx_status(const int&) { return kDone; }

int install_nginx_php_secmod() {
  wsm::run_php_hook({"nginx", "1", "null"});
  return 0;
}

int uninstall_nginx_php_secmod() {
  wsm::run_php_hook({"nginx", "2", "0", "null"});
  return 0;
}
