/*
 * Builds the files a Debian-style Apache installation reads, runs a program with its output
 * captured and timed, and counts the hosts that output lists. make_apache_tree and
 * apache_environment both take their variables from debian_variables, so the envvars file and the
 * environment given to the directly run server agree for the same `run_dir`. run_to_file sends the
 * child's output to a file, which listed_hosts then reads.
 */
#include "bench/ApacheTree.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <utility>

extern char** environ;

namespace bench {

const char kApache[] = "/usr/sbin/apache2";
const char kApacheCtl[] = "/usr/sbin/apache2ctl";

namespace {

// The variables envvars sets, by name, for the run directory `run_dir`.
std::vector<std::pair<std::string, std::string>> debian_variables(const std::string& run_dir) {
  // The pid file, run, lock and log locations all fall under `run_dir`.
  return {{"APACHE_RUN_USER", "www-data"},
          {"APACHE_RUN_GROUP", "www-data"},
          {"APACHE_PID_FILE", run_dir + "/apache2.pid"},
          {"APACHE_RUN_DIR", run_dir},
          {"APACHE_LOCK_DIR", run_dir},
          {"APACHE_LOG_DIR", run_dir}};
}

std::string site_block(int n, const std::string& root) {
  const std::string name = "site" + std::to_string(n) + ".example.com";
  return "<VirtualHost *:80>\n\tServerName " + name + "\n\tServerAlias www." + name +
         "\n\tServerAdmin webmaster@" + name + "\n\tDocumentRoot " + root + "/www/site" +
         std::to_string(n) + "\n</VirtualHost>\n\n";
}

}  // namespace

std::string make_apache_tree(const test_support::TempDir& top, int hosts, int per_file,
                             const std::string& run_dir) {
  // For example, 1000 hosts at 100 per file gives "t1000_100", so each layout gets its own tree
  // under `top`.
  const std::string name = "t" + std::to_string(hosts) + "_" + std::to_string(per_file);
  const std::string dir = top.file(name);
  top.write(name + "/apache2.conf",
            "DefaultRuntimeDir ${APACHE_RUN_DIR}\n"
            "PidFile ${APACHE_PID_FILE}\n"
            "Timeout 300\n"
            "User ${APACHE_RUN_USER}\n"
            "Group ${APACHE_RUN_GROUP}\n"
            "ErrorLog ${APACHE_LOG_DIR}/error.log\n"
            "LogLevel warn\n"
            "ServerName localhost\n"
            "LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n"
            "LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so\n"
            "Include ports.conf\n"
            "<Directory />\n\tRequire all denied\n</Directory>\n"
            "IncludeOptional conf-enabled/*.conf\n"
            "IncludeOptional sites-enabled/*.conf\n");
  top.write(name + "/ports.conf",
            "Listen 80\n\n<IfModule ssl_module>\n\tListen 443\n</IfModule>\n");
  std::string envvars;
  for (const auto& variable : debian_variables(run_dir))
    envvars += "export " + variable.first + "='" + variable.second + "'\n";
  envvars += "export LANG=C\n";
  top.write(name + "/envvars", envvars);
  top.make_dirs(name + "/conf-enabled");
  top.make_dirs(name + "/sites-enabled");
  top.make_dirs(name + "/www");
  // `per_file` must be positive, or `first` never advances. With 1000 hosts at 100 per file, this
  // writes site0.conf, site100.conf, and so on up to site900.conf.
  for (int first = 0; first < hosts; first += per_file) {
    const std::string file = "site" + std::to_string(first) + ".conf";
    std::string text;
    // The `n < hosts` bound cuts the last file short: 250 hosts at 100 per file puts hosts 200 to
    // 249 in site200.conf.
    for (int n = first; n < first + per_file && n < hosts; ++n) {
      text += site_block(n, dir);
      ::mkdir((dir + "/www/site" + std::to_string(n)).c_str(), 0755);
    }
    top.write(name + "/sites-available/" + file, text);
    ::symlink(("../sites-available/" + file).c_str(), (dir + "/sites-enabled/" + file).c_str());
  }
  return dir;
}

std::vector<std::string> apache_environment(const std::string& run_dir) {
  std::vector<std::string> environment;
  for (const auto& variable : debian_variables(run_dir))
    environment.push_back(variable.first + "=" + variable.second);
  environment.push_back("LANG=C");
  environment.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
  return environment;
}

int run_to_file(const std::vector<std::string>& args, const std::vector<std::string>* environment,
                const std::string& output, double& elapsed_ms, double* cpu_ms) {
  // posix_spawn takes non-const char pointers, so writable copies are made; they must stay alive
  // until the spawn returns.
  std::vector<std::string> arg_text = args;
  std::vector<char*> argv;
  for (std::string& item : arg_text) argv.push_back(&item[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env_text =
      environment != nullptr ? *environment : std::vector<std::string>();
  std::vector<char*> envp;
  for (std::string& item : env_text) envp.push_back(&item[0]);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file is opened as descriptor 1 and then duplicated onto 2. This order makes standard error
  // go to the same truncated file.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(),
                                  environment != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage;
  // wait4 also fills in the child's resource usage. On failure, -1 is returned and `elapsed_ms` is
  // left untouched.
  if (spawned != 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
  elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (cpu_ms != nullptr) {
    *cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  }
  // A child killed by signal 9 reports 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int listed_hosts(const std::string& output) {
  std::ifstream file(output);
  std::string line;
  int count = 0;
  while (std::getline(file, line)) {
    // Only lines containing " namevhost " count. A missing file reads as no lines and gives 0.
    if (line.find(" namevhost ") != std::string::npos) ++count;
  }
  return count;
}

}  // namespace bench
