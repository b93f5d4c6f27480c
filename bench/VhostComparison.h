// What the two enumeration benchmarks of the web server managers share:
// the four generated trees (1,000 and 10,000 sites, one per file and 100
// per file), a private install directory for the manager, our in-process
// enumeration and the server's own report taking turns over the trees in
// timed rounds, and the same figures and goals.
#ifndef BENCH_VHOSTCOMPARISON_H_
#define BENCH_VHOSTCOMPARISON_H_

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"

namespace bench {

const int kVhostRounds = 3;

struct VhostTree {
  int sites;  // virtual hosts or server blocks
  int per_file;
  std::string dir;
  std::vector<double> ours_ms;
  std::vector<double> peer_ms;
};

// 1,000 then 10,000 sites, each one per file and 100 per file, in the
// order report_vhost_comparison expects.
inline std::vector<VhostTree> vhost_trees() {
  return {{1000, 1, "", {}, {}},
          {1000, 100, "", {}, {}},
          {10000, 1, "", {}, {}},
          {10000, 100, "", {}, {}}};
}

// "1k_1_per_file", "10k_100_per_file" and so on.
inline std::string vhost_label(const VhostTree& tree) {
  return std::to_string(tree.sites / 1000) + "k_" +
         (tree.per_file == 1 ? std::string("1_per_file")
                             : std::to_string(tree.per_file) + "_per_file");
}

inline double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// Names `dir` as the install directory in /var/log/version_control (the
// caller is in private mounts) and publishes its settings object, which
// the managers look up at init. Undone by forget_install_dir.
inline void use_install_dir(const std::string& dir) {
  std::ofstream("/var/log/version_control", std::ios::trunc) << dir << "\n";
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(dir);
  fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config);
}

inline void forget_install_dir() {
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjGlobalConfig);
}

// kVhostRounds rounds, each running `ours(tree)` and then
// `peer(tree, &tree.peer_ms)` on every tree in turn. False at the first run
// that fails.
template <class Ours, class Peer>
bool time_vhost_rounds(std::vector<VhostTree>& trees, Ours ours, Peer peer) {
  for (int round = 0; round < kVhostRounds; ++round) {
    for (VhostTree& tree : trees) {
      if (!ours(tree) || !peer(tree, &tree.peer_ms)) return false;
    }
  }
  return true;
}

// "<prefix>_ours_<label>" and "<prefix>_<peer>_<label>" spreads for every
// tree of vhost_trees(), this process's peak resident memory, the speed-up
// over the peer at 10,000 sites and the growth of our time from 1,000 to
// 10,000 sites (each the worse of the two layouts), with their goals.
inline void report_vhost_comparison(const std::string& prefix, const std::string& peer,
                                    const std::vector<VhostTree>& trees) {
  for (const VhostTree& tree : trees) {
    report_spread(prefix + "_ours_" + vhost_label(tree), tree.ours_ms, "ms");
    report_spread(prefix + "_" + peer + "_" + vhost_label(tree), tree.peer_ms, "ms");
  }
  double speedup_10k = 0;
  double growth = 0;
  for (int layout = 0; layout < 2; ++layout) {
    const VhostTree& small = trees[layout];
    const VhostTree& large = trees[2 + layout];
    const double ratio = median(large.peer_ms) / median(large.ours_ms);
    const double grew = median(large.ours_ms) / median(small.ours_ms);
    speedup_10k = layout == 0 ? ratio : std::min(speedup_10k, ratio);
    growth = std::max(growth, grew);
  }
  report(prefix + "_peak_rss", peak_rss_kb() / 1024.0, "MB");
  goal(prefix + "_peak_rss", "<", 50);
  report(prefix + "_10k_speedup", speedup_10k, "x", 2);
  goal(prefix + "_10k_speedup", ">=", 2);
  report(prefix + "_growth_1k_to_10k", growth, "x", 2);
  goal(prefix + "_growth_1k_to_10k", "<=", 15);
}

}  // namespace bench

#endif  // BENCH_VHOSTCOMPARISON_H_
