// The Apache virtual host enumeration beside Apache's own "-S" report, on
// the same generated trees in the same run: 1,000 and 10,000 virtual hosts,
// one per file and 100 per file, in a Debian-like layout (apache2.conf with
// "IncludeOptional sites-enabled/*.conf", ports.conf). The two are run
// interleaved, three times each. The enumeration runs in-process, in a
// private mount namespace (the install directory named by
// /var/log/version_control is a temporary one), like the tests.
//
// Figures: time of each (min/median/max ms), the peak resident memory of
// this process, the ratio Apache/ours at 10,000 hosts and the growth of our
// time from 1,000 to 10,000 hosts (linear is about 10). Exits 1 when
// /usr/sbin/apache2 is missing or a run fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ApacheTree.h"
#include "bench/BenchReport.h"
#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CApacheManager.h"

namespace {

using bench::kApache;
using bench::listed_hosts;
const int kRepetitions = 3;

struct Tree {
  int hosts;
  int per_file;
  std::string dir;
  std::vector<double> ours_ms;
  std::vector<double> apache_ms;
};

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

std::string g_install_dir;

// Our enumeration of `tree`, timed; false when it failed or missed hosts.
bool run_ours(Tree& tree) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(g_install_dir);
  if (!config.set_apache_path(tree.dir)) return false;
  std::vector<ApacheVirtualHost> out;
  const auto start = std::chrono::steady_clock::now();
  const int result = CApacheManager::instance().enum_apache_vhost_infos(out);
  tree.ours_ms.push_back(elapsed_ms(start));
  if (result != 0 || out.size() != static_cast<std::size_t>(tree.hosts)) {
    std::fprintf(stderr, "enumeration of %s: result %d, %zu hosts\n", tree.dir.c_str(), result,
                 out.size());
    return false;
  }
  return true;
}

// "apache2 -S" over `tree` with the Debian environment, its output to
// `output`; timed into `times` when given. False when it fails.
bool run_apache(const Tree& tree, const std::string& run_dir, const std::string& output,
                std::vector<double>* times) {
  const std::vector<std::string> environment = bench::apache_environment(run_dir);
  double ms = 0;
  const int status = bench::run_to_file({kApache, "-S", "-d", tree.dir, "-f", "apache2.conf"},
                                        &environment, output, ms);
  if (status != 0) {
    std::fprintf(stderr, "%s -S on %s: status %d (see %s)\n", kApache, tree.dir.c_str(), status,
                 output.c_str());
    return false;
  }
  if (times != nullptr) times->push_back(ms);
  return true;
}

std::string label(const Tree& tree) {
  return std::to_string(tree.hosts / 1000) + "k_" +
         (tree.per_file == 1 ? std::string("1_per_file")
                             : std::to_string(tree.per_file) + "_per_file");
}

}  // namespace

int main() {
  if (::access(kApache, X_OK) != 0) {
    std::fprintf(stderr, "%s is not installed: nothing to compare with\n", kApache);
    return 1;
  }
  test_support::CPrivateMounts mounts;
  std::string why;
  if (!mounts.enter(why)) {
    std::fprintf(stderr, "private mounts refused: %s\n", why.c_str());
    return 1;
  }
  test_support::TempDir install_dir;
  g_install_dir = install_dir.path();
  std::ofstream("/var/log/version_control", std::ios::trunc) << g_install_dir << "\n";
  {
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(g_install_dir);
    fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config);
  }
  CApacheManager::instance().init(nullptr);

  test_support::TempDir top;
  top.make_dirs("run");
  const std::string run_dir = top.file("run");
  const std::string output = top.file("apache-S.txt");
  std::vector<Tree> trees = {{1000, 1, "", {}, {}},
                             {1000, 100, "", {}, {}},
                             {10000, 1, "", {}, {}},
                             {10000, 100, "", {}, {}}};
  for (Tree& tree : trees) {
    tree.dir = bench::make_apache_tree(top, tree.hosts, tree.per_file, run_dir);
    // One untimed round each (file cache), checking both see every host.
    if (!run_ours(tree) || !run_apache(tree, run_dir, output, nullptr)) return 1;
    tree.ours_ms.clear();
    if (listed_hosts(output) != tree.hosts) {
      std::fprintf(stderr, "%s -S listed %d hosts of %d\n", kApache, listed_hosts(output),
                   tree.hosts);
      return 1;
    }
  }
  for (int round = 0; round < kRepetitions; ++round) {
    for (Tree& tree : trees) {
      if (!run_ours(tree)) return 1;
      if (!run_apache(tree, run_dir, output, &tree.apache_ms)) return 1;
    }
  }

  double speedup_10k = 0;
  double growth = 0;
  for (const Tree& tree : trees) {
    bench::report_spread("apache_vhosts_ours_" + label(tree), tree.ours_ms, "ms");
    bench::report_spread("apache_vhosts_apache_" + label(tree), tree.apache_ms, "ms");
  }
  // The worse of the two layouts counts.
  for (int layout = 0; layout < 2; ++layout) {
    const Tree& small = trees[layout];
    const Tree& large = trees[2 + layout];
    const double ratio = bench::median(large.apache_ms) / bench::median(large.ours_ms);
    const double grew = bench::median(large.ours_ms) / bench::median(small.ours_ms);
    speedup_10k = layout == 0 ? ratio : std::min(speedup_10k, ratio);
    growth = std::max(growth, grew);
  }
  bench::report("apache_vhosts_peak_rss", bench::peak_rss_kb() / 1024.0, "MB");
  bench::goal("apache_vhosts_peak_rss", "<", 50);
  bench::report("apache_vhosts_10k_speedup", speedup_10k, "x", 2);
  bench::goal("apache_vhosts_10k_speedup", ">=", 2);
  bench::report("apache_vhosts_growth_1k_to_10k", growth, "x", 2);
  bench::goal("apache_vhosts_growth_1k_to_10k", "<=", 15);
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjGlobalConfig);
  return 0;
}
