// The manager of the host's other web server (neither Apache, Nginx nor
// Tomcat). It never touches that server: the outside control program
// "Restart" in the command directory enables, disables, installs and
// removes its protection. The manager starts that program with fixed
// arguments, reads redirect.cfg to tell whether the protection is
// installed, and lists the server's web sites, merging the monitor
// client's current list with the sites seen in the last three days, which
// it remembers in "./config/other/other_website.db".
//
// Programs run with argument vectors, never through a shell. The command
// directory is read afresh from the version file for every command.
//
// Thread safety: the sites database and its state are guarded by one
// mutex, so listings asked for on several RPC threads take turns; the
// commands keep no state of their own.
#ifndef WEB_SERVER_MANAGER_IMPL_COTHERMANAGER_H_
#define WEB_SERVER_MANAGER_IMPL_COTHERMANAGER_H_

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "utility/CppSQLite3DB.h"

class IObj_GlobalConfig;

class COtherManager {
 public:
  // Where the manager reads its places, and where its log lines and clock
  // come from. Only tests change the defaults.
  struct Env {
    // Names the command directory, and the install directory when the host
    // has set none.
    std::string version_file = "/var/log/version_control";
    // The command directory when the version file names none.
    std::string default_command_dir = "/usr/local/zelmor_agent";
    // Receives each line meant for the system log, without the leading
    // "other_manager "; null writes it with syslog at LOG_WARNING.
    std::function<void(const std::string&)> system_log;
    // Seconds since 1970; null reads time().
    std::function<std::time_t()> now;
  };

  static COtherManager& instance();

  // A manager with its own places and its own sites database connection.
  explicit COtherManager(Env env);
  // Releases the global configuration object it holds.
  ~COtherManager();
  COtherManager(const COtherManager&) = delete;
  COtherManager& operator=(const COtherManager&) = delete;

  // Looks up "obj.m.global.config" (a failure is logged); when the
  // protection is installed, runs "Restart -mont". Always 0.
  int init(void* argument);
  // Whether the first line of <install dir>/config/other/redirect.cfg, at
  // most 254 bytes of it, holds ":5835". A missing file means no.
  bool is_other_filter_install();
  // 1 runs "Restart -enable", 0 "Restart -disable": 0 done, 8 failed or any
  // other status (then nothing runs).
  int set_other_status(const int& status);
  // Disables, then enables: 0, or 24 when enabling failed.
  int restart_other();
  // Runs "Restart -install <arg>": 0 done, 9 failed; 9 without running
  // anything when the install directory is empty or `arg` is null.
  int install_other_plugin(const char* arg);
  int install_other_plugin(int n);
  // Runs "Restart -uninstall": 0 done, 9 failed.
  int uninstall_other_plugin();
  // Replaces `out` with the monitor's current sites followed by the sites
  // remembered from the last three days that it no longer reports, and
  // rewrites the remembered sites. 0, or -1 when the database cannot be
  // opened (then `out` holds the current sites).
  int enum_other_website(std::vector<std::string>& out);
  // Runs "killall Restart" and returns its wait status (-1 when it could
  // not be started).
  int release();
  // Always empty: the control program reports no version.
  std::string get_other_version();

  // Seconds after its last report that a site is still listed.
  static constexpr long long kRememberSeconds = 259200;

 private:
  std::string install_dir() const;
  std::string command_dir() const;
  void log_line(const std::string& text) const;
  // Runs <command dir>/Restart with `words`; true when it did not fail.
  bool run_restart(const std::vector<std::string>& words, bool log_after = false);

  // Opens the database and makes its table, once; false on failure.
  bool open_sites();
  // Reads the remembered sites; false when the table cannot be read.
  bool load_sites(std::map<std::string, std::string>& sites);
  // Replaces the table's rows with `sites` in one transaction; false (the
  // old rows kept) on failure.
  bool store_sites(const std::map<std::string, std::string>& sites);

  Env env_;
  IObj_GlobalConfig* global_config_;  // a clone from the registry; null until found
  CppSQLite3DB sites_db_;
  bool sites_ready_;
  std::mutex sites_mutex_;
};

#endif  // WEB_SERVER_MANAGER_IMPL_COTHERMANAGER_H_
