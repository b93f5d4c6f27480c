// "agentctl web vhosts apache" end to end beside Apache's own "-S" report,
// on generated Debian-like trees of 1,000 and 10,000 virtual hosts (one per
// file), in the same run. agent_host runs with the web server manager
// plug-in in namespaces of its own, on a copy of the shipped install tree
// named by its private /var/log/version_control; the stored Apache
// directory is switched to the tree being listed before each listing.
//
// Each round runs, per tree and in turns, three separate processes, each
// writing its output to a file: agentctl (the table, as a user sees it),
// apache2ctl -S (APACHE_CONFDIR naming the tree, whose envvars names a
// temporary run directory), and the server program's -S directly. One
// untimed round first (file cache), then three timed ones; every run's
// output is checked to list every host.
//
// Figures: wall time of each process (min/median/max ms), the ratios
// apache2ctl/agentctl and apache2/agentctl at 10,000 hosts (goal: agentctl
// faster than apache2ctl), the median processor time of agentctl and of
// agent_host per listing, the growth of agentctl's time from 1,000 to
// 10,000 hosts (linear is about 10), agent_host's resident memory before
// and after the listings. Exits 1 with the reason when the Apache programs
// are missing, the namespaces cannot be made, or a run fails.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ApacheTree.h"
#include "bench/BenchReport.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/CHostProcess.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

namespace {

const int kRepetitions = 3;

struct Tree {
  explicit Tree(int count) : hosts(count) {}
  int hosts;
  std::string dir;
  std::vector<double> agentctl_ms;
  std::vector<double> agentctl_cpu_ms;  // agentctl's own processor time
  std::vector<double> host_cpu_ms;      // agent_host's, during the listing
  std::vector<double> apachectl_ms;
  std::vector<double> apache_ms;
};

// What every run needs.
struct Setup {
  std::string install;
  std::string socket;
  std::string run_dir;
  std::string output;  // the file each run writes to
  pid_t host = -1;     // agent_host
};

// The processor time (user and system, every thread) process `pid` has
// used so far, in ms; -1 when it cannot be read.
double cpu_ms(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string::size_type end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 1));
  std::string field;
  // After the name: state is the 3rd field, utime the 14th, stime the 15th.
  for (int i = 3; i < 14 && fields >> field; ++i) {
  }
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return (user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The number of table rows naming a host in agentctl's output, or -1 when
// its last line is not the count of `hosts` it should end with.
int agentctl_rows(const std::string& output, int hosts) {
  std::ifstream file(output);
  std::string line;
  std::string last;
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.find(".example.com") != std::string::npos) ++rows;
    last = line;
  }
  return last == std::to_string(hosts) + " virtual hosts of apache" ? rows : -1;
}

// Lists `tree` through agentctl; the times go to `tree` when `timed`.
bool run_agentctl(const Setup& setup, Tree& tree, bool timed) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(setup.install);
  if (!config.set_apache_path(tree.dir)) {
    std::fprintf(stderr, "bench_web_vhosts: cannot store the Apache directory %s\n",
                 tree.dir.c_str());
    return false;
  }
  double ms = 0;
  double own_cpu = 0;
  const double host_before = cpu_ms(setup.host);
  const int status =
      bench::run_to_file({std::string(AGENT_BIN_DIR) + "/agentctl", "--install-dir", setup.install,
                          "--socket", setup.socket, "web", "vhosts", "apache"},
                         nullptr, setup.output, ms, &own_cpu);
  const double host_cpu = cpu_ms(setup.host) - host_before;
  const int rows = agentctl_rows(setup.output, tree.hosts);
  if (status != 0 || rows != tree.hosts) {
    std::fprintf(stderr, "bench_web_vhosts: agentctl on %s: status %d, %d of %d hosts (see %s)\n",
                 tree.dir.c_str(), status, rows, tree.hosts, setup.output.c_str());
    return false;
  }
  if (timed) {
    tree.agentctl_ms.push_back(ms);
    tree.agentctl_cpu_ms.push_back(own_cpu);
    tree.host_cpu_ms.push_back(host_cpu);
  }
  return true;
}

// Runs an Apache "-S" over `tree`, through apache2ctl when `control`.
bool run_apache(const Setup& setup, Tree& tree, bool control, std::vector<double>* times) {
  std::vector<std::string> environment;
  std::vector<std::string> args;
  if (control) {
    environment = {"APACHE_CONFDIR=" + tree.dir, "LANG=C", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    args = {bench::kApacheCtl, "-S"};
  } else {
    environment = bench::apache_environment(setup.run_dir);
    args = {bench::kApache, "-S", "-d", tree.dir, "-f", "apache2.conf"};
  }
  double ms = 0;
  const int status = bench::run_to_file(args, &environment, setup.output, ms);
  const int listed = bench::listed_hosts(setup.output);
  if (status != 0 || listed != tree.hosts) {
    std::fprintf(stderr, "bench_web_vhosts: %s -S on %s: status %d, %d of %d hosts (see %s)\n",
                 args[0].c_str(), tree.dir.c_str(), status, listed, tree.hosts,
                 setup.output.c_str());
    return false;
  }
  if (times != nullptr) times->push_back(ms);
  return true;
}

// One round over every tree: agentctl, apache2ctl, apache2 in turns.
// Timed unless `timed` is false. Records agent_host's memory after each
// listing of the largest tree in `rss_kb`.
bool round(const Setup& setup, std::vector<Tree>& trees, bool timed, long& rss_kb) {
  for (Tree& tree : trees) {
    if (!run_agentctl(setup, tree, timed)) return false;
    if (&tree == &trees.back()) rss_kb = std::max(rss_kb, bench::rss_kb(setup.host));
    if (!run_apache(setup, tree, true, timed ? &tree.apachectl_ms : nullptr)) return false;
    if (!run_apache(setup, tree, false, timed ? &tree.apache_ms : nullptr)) return false;
  }
  return true;
}

void report(const std::vector<Tree>& trees, long rss_before_kb, long rss_after_kb) {
  for (const Tree& tree : trees) {
    const std::string size = std::to_string(tree.hosts / 1000) + "k";
    bench::report_spread("web_vhosts_agentctl_" + size, tree.agentctl_ms, "ms");
    bench::report_spread("web_vhosts_apache2ctl_S_" + size, tree.apachectl_ms, "ms");
    bench::report_spread("web_vhosts_apache2_S_" + size, tree.apache_ms, "ms");
    // Where agentctl's wall time goes: its own processor time (connecting,
    // reading the replies, printing) and agent_host's (reading the tree,
    // packing the replies); the rest is waiting and starting the process.
    bench::report("web_vhosts_agentctl_cpu_" + size + "_median",
                  bench::median(tree.agentctl_cpu_ms), "ms", 2);
    bench::report("web_vhosts_agent_host_cpu_" + size + "_median", bench::median(tree.host_cpu_ms),
                  "ms", 2);
  }
  const Tree& small = trees.front();
  const Tree& large = trees.back();
  const double agentctl = bench::median(large.agentctl_ms);
  bench::report("web_vhosts_10k_apache2ctl_over_agentctl",
                bench::median(large.apachectl_ms) / agentctl, "x", 2);
  bench::goal("web_vhosts_10k_apache2ctl_over_agentctl", ">", 1);
  bench::report("web_vhosts_10k_apache2_over_agentctl", bench::median(large.apache_ms) / agentctl,
                "x", 2);
  bench::report("web_vhosts_agentctl_growth_1k_to_10k", agentctl / bench::median(small.agentctl_ms),
                "x", 2);
  bench::report("web_vhosts_agent_host_rss_before_kb", static_cast<double>(rss_before_kb), "kB", 0);
  bench::report("web_vhosts_agent_host_rss_after_10k_kb", static_cast<double>(rss_after_kb), "kB",
                0);
}

}  // namespace

int main() {
  for (const char* program : {bench::kApache, bench::kApacheCtl}) {
    if (::access(program, X_OK) != 0) {
      std::fprintf(stderr, "bench_web_vhosts: %s is not installed: nothing to compare with\n",
                   program);
      return 1;
    }
  }
  std::string why;
  if (!test_support::CHostProcess::namespaces_available(why)) {
    std::fprintf(stderr, "bench_web_vhosts: cannot run agent_host in namespaces: %s\n",
                 why.c_str());
    return 1;
  }
  test_support::TempDir dir;
  Setup setup;
  setup.install = dir.file("install");
  std::filesystem::copy(AGENT_DIST_DIR, setup.install, std::filesystem::copy_options::recursive);
  dir.make_dirs("run");
  setup.run_dir = dir.file("run");
  setup.output = dir.file("output.txt");
  std::vector<Tree> trees = {Tree(1000), Tree(10000)};
  for (Tree& tree : trees) tree.dir = bench::make_apache_tree(dir, tree.hosts, 1, setup.run_dir);
  if (!host::CGlobalConfig::for_install_dir(setup.install).set_apache_path(trees[0].dir)) {
    std::fprintf(stderr, "bench_web_vhosts: cannot store the Apache directory\n");
    return 1;
  }

  test_support::CHostProcess host(dir.file("host.log"));
  host.use_private_namespaces(setup.install);
  if (!host.start(std::string(AGENT_BIN_DIR) + "/agent_host", setup.install, AGENT_LIB_DIR,
                  "web_server_manager")) {
    std::fprintf(stderr, "bench_web_vhosts: %s\n%s", host.error().c_str(), host.log_text().c_str());
    return 1;
  }
  setup.socket = host.socket_path();
  setup.host = host.pid();
  const long rss_before_kb = bench::rss_kb(host.pid());
  long rss_after_kb = -1;
  bool ok = round(setup, trees, false, rss_after_kb);
  for (int i = 0; ok && i < kRepetitions; ++i) ok = round(setup, trees, true, rss_after_kb);
  if (host.stop() != 0) {
    std::fprintf(stderr, "bench_web_vhosts: agent_host did not exit cleanly on SIGTERM\n%s",
                 host.log_text().c_str());
    ok = false;
  }
  if (!ok) return 1;
  report(trees, rss_before_kb, rss_after_kb);
  return 0;
}
