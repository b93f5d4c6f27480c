/*
 * Drives the other web server's protection through the outside control program Restart, and keeps
 * a small SQLite table of recently reported web sites. Each command goes through run_restart,
 * which builds an argument vector from the command directory read anew from the version file, logs
 * the joined line, and judges the wait status with failed_status. The site listing first asks the
 * monitor client for the current names. Then, under sites_mutex_, it opens the database once,
 * loads the remembered map, stamps current names with now, drops stale entries, rewrites the table
 * in one transaction and appends remembered names not reported now.
 */
#include "web_server_manager_impl/COtherManager.h"

#include <syslog.h>

#include <set>
#include <utility>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "platform/webserver_monitor/CWebServerMonitor.h"
#include "utility/CStr.h"
#include "utility/CUnixHelper.h"
#include "utility/CppSQLite3Exception.h"
#include "web_server_manager_impl/global_config.h"
#include "web_server_manager_impl/other_files.h"
#include "web_server_manager_impl/program.h"

namespace {

// Equal to the default of Env::version_file; install_dir compares against it to choose the host's
// own lookup.
const char kDefaultVersionFile[] = "/var/log/version_control";
// The version file is read into a buffer of this size.
const std::size_t kVersionBuffer = 260;
// Joined with the command directory, e.g. "/usr/local/zelmor_agent" + "/Restart", to form the
// program path.
const char kRestart[] = "/Restart";

const char kRedirectFile[] = "/config/other/redirect.cfg";
// Passed to read_first_line as the most bytes of the first line read; a mark lying beyond that is
// not seen.
const std::size_t kRedirectLineLimit = 254;
// Searched for anywhere in the first line, not only at its end.
const char kInstalledMark[] = ":5835";

// A relative path, so it resolves against the process's working directory.
const char kSitesDb[] = "./config/other/other_website.db";
const char kSitesTable[] = "other_website";

// Result codes of the operations.
const int kStatusFailed = 8;
// Shared by both install overloads and by uninstall.
const int kInstallFailed = 9;
// Returned only by restart_other, when its enabling step fails.
const int kRestartFailed = 24;

// A wait status fails when it carries a non-zero exit status or none could
// be had; a death by a signal is not judged a failure.
bool failed_status(int status) { return status == -1 || ((status >> 8) & 0xff) != 0; }

// Used only for the log line; the program gets the vector itself, so spaces inside a word are not
// escaped. E.g. {"/usr/local/zelmor_agent/Restart", "-enable"} gives
// "/usr/local/zelmor_agent/Restart -enable".
std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

// Built on first call with a default Env, so the real paths, syslog and time() are used; C++11
// makes this static's construction thread-safe.
COtherManager& COtherManager::instance() {
  static COtherManager manager{Env()};
  return manager;
}

COtherManager::COtherManager(Env env)
    : env_(std::move(env)), global_config_(nullptr), sites_ready_(false) {}

COtherManager::~COtherManager() {
  // global_config_ is filled by renew_global_config in init; the held clone is given back here.
  if (global_config_ != nullptr) global_config_->release();
}

std::string COtherManager::install_dir() const {
  // Only the default version file uses the host's own path lookup; any other file, as tests set,
  // is read by get_zelmor_path_from.
  if (env_.version_file == kDefaultVersionFile) return utility::CUnixHelper::get_zelmor_path();
  return utility::CUnixHelper::get_zelmor_path_from(env_.version_file);
}

std::string COtherManager::command_dir() const {
  // Read on every call, so a change to the version file takes effect on the next command; an empty
  // result falls back to default_command_dir.
  std::string dir = other::first_line_within(env_.version_file, kVersionBuffer);
  return dir.empty() ? env_.default_command_dir : dir;
}

void COtherManager::log_line(const std::string& text) const {
  // A system_log hook set in Env takes every line in place of syslog.
  if (env_.system_log) {
    env_.system_log(text);
    return;
  }
  ::syslog(LOG_WARNING, "other_manager %s", text.c_str());
}

// Most callers log before running, so the line is recorded even if the program never returns; init
// alone passes log_after.
bool COtherManager::run_restart(const std::vector<std::string>& words, bool log_after) {
  std::vector<std::string> command{command_dir() + kRestart};
  command.insert(command.end(), words.begin(), words.end());
  std::string line = joined(command);
  if (!log_after) log_line(line);
  // The wait status feeds failed_status: exit code 3 (status 0x300) fails, while a death by signal
  // (exit byte 0) passes.
  int status = wsm::run_program(command);
  if (log_after) log_line(line);
  return !failed_status(status);
}

int COtherManager::init(void*) {
  if (!wsm::renew_global_config(global_config_))
    FW_LOG_FAILURE(this, wsm::kGlobalConfigLookupFailed);
  // Runs only when redirect.cfg holds the mark, and its result is dropped; init still returns 0.
  if (is_other_filter_install()) run_restart({"-mont"}, true);
  return 0;
}

bool COtherManager::is_other_filter_install() {
  log_line("is_other_filter_install");
  std::string line;
  // A missing or unreadable file makes read_first_line fail, so no protection is reported.
  if (!other::read_first_line(install_dir() + kRedirectFile, kRedirectLineLimit, line))
    return false;
  return line.find(kInstalledMark) != std::string::npos;
}

int COtherManager::set_other_status(const int& status) {
  // E.g. a status of 2 returns 8 before any program runs.
  if (status != 0 && status != 1) return kStatusFailed;
  return run_restart({status == 1 ? "-enable" : "-disable"}) ? 0 : kStatusFailed;
}

int COtherManager::restart_other() {
  // The disable result is ignored, so a failed disable still goes on to enable; only the enable
  // outcome picks 0 or 24.
  set_other_status(0);
  return set_other_status(1) == 0 ? 0 : kRestartFailed;
}

int COtherManager::install_other_plugin(const char* arg) {
  // install_dir is only tested for emptiness; it is not passed to the program.
  if (arg == nullptr || install_dir().empty()) return kInstallFailed;
  return run_restart({"-install", arg}) ? 0 : kInstallFailed;
}

int COtherManager::install_other_plugin(int n) {
  // Turns n into decimal text, e.g. 42 into "42", for the install argument.
  return install_other_plugin(utility::CStr::lltoa(n).c_str());
}

int COtherManager::uninstall_other_plugin() {
  return run_restart({"-uninstall"}) ? 0 : kInstallFailed;
}

// Returns the raw wait status, not one of the result codes above.
int COtherManager::release() { return wsm::run_program({"killall", "Restart"}); }

std::string COtherManager::get_other_version() { return std::string(); }

// --- Remembered web sites ---------------------------------------------------

bool COtherManager::open_sites() {
  // sites_ready_ is set only after success, so a failed open is tried again on the next listing.
  if (sites_ready_) return true;
  try {
    sites_db_.open(kSitesDb);
    if (!sites_db_.tableExists(kSitesTable)) {
      std::string create = std::string("create table ") + kSitesTable +
                           " (id integer primary key autoincrement, name text, last_time text);";
      sites_db_.execDML(create.c_str());
    }
  } catch (CppSQLite3Exception& e) {
    std::string text = std::string("打开数据库 ") + kSitesDb + " 失败: " + e.errorMessage();
    FW_LOG_FAILURE(this, text.c_str());
    return false;
  }
  sites_ready_ = true;
  return true;
}

bool COtherManager::load_sites(std::map<std::string, std::string>& sites) {
  try {
    std::string select = std::string("select * from ") + kSitesTable + ";";
    CppSQLite3Query query = sites_db_.execQuery(select.c_str());
    // A repeated name overwrites the earlier row in the map.
    for (; !query.eof(); query.nextRow())
      sites[query.getStringField("name", "")] = query.getStringField("last_time", "");
  } catch (CppSQLite3Exception& e) {
    std::string text = std::string("读取数据库 ") + kSitesDb + " 失败: " + e.errorMessage();
    FW_LOG_FAILURE(this, text.c_str());
    return false;
  }
  return true;
}

bool COtherManager::store_sites(const std::map<std::string, std::string>& sites) {
  // The old rows go and the new ones come in one transaction, so a failed
  // insert leaves every remembered site in place.
  try {
    sites_db_.execDML("begin transaction;");
    std::string remove = std::string("delete from ") + kSitesTable;
    sites_db_.execDML(remove.c_str());
    std::string insert =
        std::string("insert into ") + kSitesTable + "(name,last_time) values (?,?);";
    CppSQLite3Statement statement = sites_db_.compileStatement(insert.c_str());
    for (const auto& site : sites) {
      statement.bind(1, site.first.c_str());
      statement.bind(2, site.second.c_str());
      statement.execDML();
      // reset lets the one compiled statement be bound again for the next site.
      statement.reset();
    }
    statement.finalize();
    sites_db_.execDML("commit transaction;");
  } catch (CppSQLite3Exception& e) {
    std::string text = std::string("更新数据库 ") + kSitesDb + " 失败: " + e.errorMessage();
    FW_LOG_FAILURE(this, text.c_str());
    try {
      sites_db_.execDML("rollback transaction;");
    } catch (CppSQLite3Exception&) {
      // No transaction was open: nothing was changed.
    }
    return false;
  }
  return true;
}

// The monitor is asked before the mutex is taken, and its client ends at the closing brace, before
// any database work.
int COtherManager::enum_other_website(std::vector<std::string>& out) {
  out.clear();
  {
    JRpc::WebServerMonitor::CWebServerMonitor monitor;
    monitor.call_get_other_website_list(std::vector<std::string>(), out, false);
  }
  std::lock_guard<std::mutex> lock(sites_mutex_);
  // Returning here leaves out holding only the monitor's names.
  if (!open_sites()) return -1;
  std::map<std::string, std::string> sites;
  // A failed read still returns 0 with the current names, and leaves the table unwritten.
  if (!load_sites(sites)) return 0;
  if (sites.empty() && out.empty()) return 0;

  // E.g. with now 1000000, a site stamped 740800 has age 259200, not above kRememberSeconds, and
  // stays; one stamped 740799 is dropped.
  long long now = env_.now ? env_.now() : std::time(nullptr);
  std::string now_text = utility::CStr::lltoa(now);
  // Empty names are neither stored nor refreshed, though they stay in out.
  for (const std::string& name : out)
    if (!name.empty()) sites[name] = now_text;
  bool dropped = false;
  for (auto site = sites.begin(); site != sites.end();) {
    if (now - utility::CStr::atoll(site->second) > kRememberSeconds) {
      site = sites.erase(site);
      dropped = true;
    } else {
      ++site;
    }
  }
  // Vacuum only after the commit: SQLite refuses it inside a transaction.
  if (store_sites(sites) && dropped) {
    try {
      sites_db_.execDML("vacuum;");
    } catch (CppSQLite3Exception&) {
      // The file keeps its free pages until the next vacuum.
    }
  }

  // Current names come first; a remembered name is appended only when not already reported, so the
  // table adds no name twice.
  std::set<std::string> current(out.begin(), out.end());
  for (const auto& site : sites)
    if (current.count(site.first) == 0) out.push_back(site.first);
  return 0;
}
