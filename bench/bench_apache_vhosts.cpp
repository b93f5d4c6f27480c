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

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ApacheTree.h"
#include "bench/VhostComparison.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CApacheManager.h"

namespace {

using bench::elapsed_ms;
using bench::kApache;
using bench::listed_hosts;
using Tree = bench::VhostTree;

std::string g_install_dir;

// Our enumeration of `tree`, timed; false when it failed or missed hosts.
bool run_ours(Tree& tree) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(g_install_dir);
  if (!config.set_apache_path(tree.dir)) return false;
  std::vector<ApacheVirtualHost> out;
  const auto start = std::chrono::steady_clock::now();
  const int result = CApacheManager::instance().enum_apache_vhost_infos(out);
  tree.ours_ms.push_back(elapsed_ms(start));
  if (result != 0 || out.size() != static_cast<std::size_t>(tree.sites)) {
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
  bench::use_install_dir(g_install_dir);
  CApacheManager::instance().init(nullptr);

  test_support::TempDir top;
  top.make_dirs("run");
  const std::string run_dir = top.file("run");
  const std::string output = top.file("apache-S.txt");
  std::vector<Tree> trees = bench::vhost_trees();
  for (Tree& tree : trees) {
    tree.dir = bench::make_apache_tree(top, tree.sites, tree.per_file, run_dir);
    // One untimed round each (file cache), checking both see every host.
    if (!run_ours(tree) || !run_apache(tree, run_dir, output, nullptr)) return 1;
    tree.ours_ms.clear();
    if (listed_hosts(output) != tree.sites) {
      std::fprintf(stderr, "%s -S listed %d hosts of %d\n", kApache, listed_hosts(output),
                   tree.sites);
      return 1;
    }
  }
  const auto apache = [&](const Tree& tree, std::vector<double>* times) {
    return run_apache(tree, run_dir, output, times);
  };
  if (!bench::time_vhost_rounds(trees, run_ours, apache)) return 1;
  bench::report_vhost_comparison("apache_vhosts", "apache", trees);
  bench::forget_install_dir();
  return 0;
}
