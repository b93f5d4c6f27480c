// The resource plug-in's idle footprint, next to collectd over the same
// window: agent_host with every plug-in and all resources watched at their
// default settings, agent_host with every plug-in but the resource one, and
// collectd (cpu, memory, swap, df, interface at a 5 s interval, nothing
// else) run side by side for BENCH_IDLE_SECONDS (default 300).
//
// Figures: the resident memory the resource plug-in adds to the host (the
// first host's VmRSS minus the second's), and the CPU time of the first host
// and of collectd over the window, with their ratio.
//
// The hosts run in namespaces of their own with a private /etc, on
// temporary install directories; collectd runs from a configuration in a
// temporary directory and writes nothing but its pid file there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/RootDevice.h"
#include "test_support/CHostProcess.h"
#include "test_support/TempDir.h"

extern char** environ;

namespace {

const char kCollectd[] = "/usr/sbin/collectd";
const char kCollectdPlugins[] = "/usr/lib/collectd";
const char kTypesDb[] = "/usr/share/collectd/types.db";

// Every plug-in this build has, and the same without the resource one.
const char kAllPlugins[] = "ip_blacklist,cloud_center,system_rad";
const char kWithoutRad[] = "ip_blacklist,cloud_center";

int window_seconds() {
  const char* text = std::getenv("BENCH_IDLE_SECONDS");
  int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 300;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The monitoring settings with every resource watched at the defaults of the
// installed template, and the root file system as the one disk.
std::string settings_xml() {
  const char* section =
      "<power>1</power><duration>60</duration><max_used>90</max_used>"
      "<alarm_method>4</alarm_method><sampling_interval>15</sampling_interval>"
      "<alarm_interval>300</alarm_interval>";
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<system_resource_anomaly_detect><resources>"
      << "<cpu>" << section << "</cpu><mem>" << section << "</mem>"
      << "<net><power>1</power><duration>60</duration><up_threshold>50</up_threshold>"
      << "<down_threshold>50</down_threshold><alarm_method>4</alarm_method>"
      << "<sampling_interval>15</sampling_interval><alarm_interval>300</alarm_interval></net>"
      << "<disk><device id=\"" << bench::root_device()
      << "\"><power>1</power><threshold>90</threshold>"
      << "<alarm_method>4</alarm_method><sampling_interval>15</sampling_interval>"
      << "<alarm_interval>300</alarm_interval></device></disk>"
      << "<swap><power>1</power><duration>60</duration><max_used>80</max_used>"
      << "<alarm_method>4</alarm_method><sampling_interval>15</sampling_interval>"
      << "<alarm_interval>300</alarm_interval></swap>"
      << "</resources></system_resource_anomaly_detect>\n";
  return xml.str();
}

void prepare_install_dir(const test_support::TempDir& dir, const std::string& name) {
  dir.make_dirs(name + "/config/system_resource_anomaly_detect");
  dir.make_dirs(name + "/sec_policy");
  dir.make_dirs(name + "/etc");
  dir.write(name +
                "/config/system_resource_anomaly_detect/"
                "zelmor_system_resource_anomaly_detect.xml",
            settings_xml());
  dir.write(name + "/config.xml",
            "<?xml version=\"1.0\"?>\n<Data><var name=\"cloud_center\" value=\"\"/></Data>\n");
}

// User plus system CPU time of `pid` in milliseconds; -1 when unreadable.
long cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::string::size_type close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = -1, stime = -1;
  for (int index = 3; fields >> field; ++index) {  // field 3 is the state
    if (index == 14) utime = std::atol(field.c_str());
    if (index == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  if (utime < 0 || stime < 0) return -1;
  return (utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK);
}

struct Collectd {
  pid_t pid = -1;
  ~Collectd() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

bool start_collectd(const test_support::TempDir& dir, Collectd& collectd) {
  std::ostringstream conf;
  conf << "Interval 5\nBaseDir \"" << dir.file("collectd") << "\"\nPIDFile \""
       << dir.file("collectd/collectd.pid") << "\"\nPluginDir \"" << kCollectdPlugins
       << "\"\nTypesDB \"" << kTypesDb << "\"\n"
       << "LoadPlugin cpu\nLoadPlugin memory\nLoadPlugin swap\nLoadPlugin df\n"
       << "LoadPlugin interface\n";
  dir.make_dirs("collectd");
  dir.write("collectd/collectd.conf", conf.str());
  const std::string conf_path = dir.file("collectd/collectd.conf");
  const std::string log_path = dir.file("collectd/collectd.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = {kCollectd, "-f", "-C", conf_path};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  int error = ::posix_spawn(&collectd.pid, kCollectd, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    collectd.pid = -1;
    return false;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return ::waitpid(collectd.pid, nullptr, WNOHANG) == 0;
}

bool start_host(test_support::CHostProcess& host, const test_support::TempDir& dir,
                const std::string& name, const char* plugins) {
  host.use_private_namespaces(dir.file(name));
  if (!host.use_private_etc(dir.file(name + "/etc"))) return false;
  return host.start(std::string(AGENT_BIN_DIR) + "/agent_host", dir.file(name), AGENT_LIB_DIR,
                    plugins);
}

}  // namespace

int main() {
  std::string why;
  if (!test_support::CHostProcess::namespaces_available(why)) {
    std::fprintf(stderr, "bench_rad_idle: cannot run the hosts without namespaces: %s\n",
                 why.c_str());
    return 1;
  }
  if (!exists(kCollectd) || !exists(kTypesDb)) {
    std::fprintf(stderr,
                 "bench_rad_idle: no collectd to compare with (%s); install collectd-core\n",
                 kCollectd);
    return 1;
  }
  if (!exists(std::string(AGENT_LIB_DIR) + "/libsystem_rad_linux.so")) {
    std::fprintf(stderr, "bench_rad_idle: the resource plug-in is not built\n");
    return 1;
  }
  test_support::TempDir dir;
  prepare_install_dir(dir, "with");
  prepare_install_dir(dir, "without");
  test_support::CHostProcess with(dir.file("with.log"));
  test_support::CHostProcess without(dir.file("without.log"));
  Collectd collectd;
  if (!start_host(with, dir, "with", kAllPlugins) ||
      !start_host(without, dir, "without", kWithoutRad)) {
    std::fprintf(stderr, "bench_rad_idle: a host did not start: %s%s\n%s%s", with.error().c_str(),
                 without.error().c_str(), with.log_text().c_str(), without.log_text().c_str());
    return 1;
  }
  if (!start_collectd(dir, collectd)) {
    std::fprintf(stderr, "bench_rad_idle: collectd did not start:\n%s",
                 test_support::read_file(dir.file("collectd/collectd.log")).c_str());
    return 1;
  }
  // Let start-up work (plug-in init, first samples) settle before the window.
  std::this_thread::sleep_for(std::chrono::seconds(20));
  const long host_cpu_start = cpu_ms(with.pid());
  const long without_cpu_start = cpu_ms(without.pid());
  const long collectd_cpu_start = cpu_ms(collectd.pid);
  const int seconds = window_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long host_cpu = cpu_ms(with.pid()) - host_cpu_start;
  const long without_cpu = cpu_ms(without.pid()) - without_cpu_start;
  const long collectd_cpu = cpu_ms(collectd.pid) - collectd_cpu_start;
  const long with_rss = bench::rss_kb(with.pid());
  const long without_rss = bench::rss_kb(without.pid());
  const long collectd_rss = bench::rss_kb(collectd.pid);
  if (host_cpu_start < 0 || collectd_cpu_start < 0 || with_rss < 0 || without_rss < 0 ||
      collectd_rss < 0 || collectd_cpu <= 0 || ::waitpid(collectd.pid, nullptr, WNOHANG) != 0) {
    std::fprintf(stderr,
                 "bench_rad_idle: a process ended during the window, or collectd did no work\n");
    return 1;
  }
  std::printf("# idle window %d s\n", seconds);
  bench::report("rad_idle_host_rss", with_rss / 1024.0, "MiB");
  bench::report("rad_idle_host_without_rad_rss", without_rss / 1024.0, "MiB");
  bench::report("rad_idle_collectd_rss", collectd_rss / 1024.0, "MiB");
  bench::goal("rad_idle_plugin_added_rss", "<=", 4.0);
  bench::report("rad_idle_plugin_added_rss", (with_rss - without_rss) / 1024.0, "MiB", 2);
  bench::report("rad_idle_host_cpu", static_cast<double>(host_cpu), "ms", 0);
  bench::report("rad_idle_host_without_rad_cpu", static_cast<double>(without_cpu), "ms", 0);
  bench::report("rad_idle_collectd_cpu", static_cast<double>(collectd_cpu), "ms", 0);
  bench::goal("rad_idle_host_cpu_vs_collectd", "<=", 1.0);
  bench::report("rad_idle_host_cpu_vs_collectd", static_cast<double>(host_cpu) / collectd_cpu, "x",
                2);
  bool clean = with.stop() == 0 && without.stop() == 0;
  if (!clean) std::fprintf(stderr, "bench_rad_idle: a host did not exit cleanly on SIGTERM\n");
  return clean ? 0 : 1;
}
