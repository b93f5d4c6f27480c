// Packet-filter library: the rule set in memory and mirrored into ipset sets.
//   ipfilter_memory_100k         RSS growth of a rule set of 100,000 ranges
//   ipfilter_add_100k            100,000 distinct adds, enforcement on
//   ipfilter_add_p50/p99_at_100k single temporary add with 100,000 present
//   ipfilter_query_100k          query_all of 100,000 records
//   ipfilter_save_persis_100k    rule file of 100,000 persistent ranges
//   ipfilter_add_persis_at_100k  1,000 persistent adds, each saved (one
//                                appended line, fsynced), in turns with a
//                                bare append plus fsync of the same size in
//                                the same directory; goal: p99 at most 1.5x
//   ipfilter_open_rebuild_1m     open() with 1,000,000 persistent ranges
//   ipfilter_add_p50/p99_at_1m   single temporary add with 1,000,000 present
//   ipset_restore_100k           `ipset restore` of the same 100,000 ranges
// Everything that touches the kernel runs in a forked child that first moves
// to a network namespace of its own, so the machine's firewall is untouched.
// Exits 1 with the reason when that part cannot measure the kernel path: no
// network namespace, no usable ipset/iptables, no ipset program.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/AppendFloor.h"
#include "bench/BenchReport.h"
#include "platform/base/CRunLog.h"
#include "platform/ipfilter/CIpRange.h"
#include "platform/ipfilter/CIpRuleSet.h"
#include "platform/ipfilter/CIpsetKernelFilter.h"
#include "test_support/TempDir.h"
#include "utility/CIpText.h"

namespace {

using ipfilter::CIpRange;
using ipfilter::CIpRuleSet;
typedef std::chrono::steady_clock Clock;

const unsigned kHundredK = 100000;
const unsigned kMillion = 1000000;
const unsigned kSamples = 2000;
const unsigned kPersistentSamples = 1000;
const double kGoalPersistentVsFlush = 1.5;
const char* const kIpsetPaths[] = {"/usr/sbin/ipset", "/sbin/ipset"};

// Range i: four addresses that split into four CIDR blocks (.1 .2/31 .4/31 .6).
rpc::IpScope range(unsigned i, unsigned time_out) {
  const uint32_t base = 0x0B000000u + i * 8;
  return rpc::IpScope{base + 1, base + 6, time_out};
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void add_all(CIpRuleSet& rules, unsigned from, unsigned to, unsigned time_out) {
  for (unsigned i = from; i < to; ++i) {
    const rpc::IpScope scope = range(i, time_out);
    if (rules.add_scope(&scope) != 0) std::fprintf(stderr, "add %u failed\n", i);
  }
}

// Single temporary adds of new ranges after `present`; p50 and p99 in us.
void single_adds(CIpRuleSet& rules, unsigned present, const char* p50, const char* p99) {
  std::vector<double> us;
  for (unsigned i = 0; i < kSamples; ++i) {
    const rpc::IpScope scope = range(present + i, 300);
    const Clock::time_point start = Clock::now();
    rules.add_scope(&scope);
    us.push_back(seconds_since(start) * 1e6);
  }
  bench::report(p50, bench::percentile(us, 0.5), "us", 3);
  bench::report(p99, bench::percentile(us, 0.99), "us", 3);
}

void memory_in_process() {
  ipfilter::CNullKernelFilter none;
  CIpRuleSet rules(none, "", CIpRuleSet::steady_clock());
  rules.open({}, ipfilter::Switches());
  const long before = bench::rss_kb();
  add_all(rules, 0, kHundredK / 2, 300);  // half temporary, half persistent
  add_all(rules, kHundredK / 2, kHundredK, 0);
  bench::report("ipfilter_memory_100k", (bench::rss_kb() - before) / 1024.0, "MB", 3);
}

// The ipset program, or null when the machine has none.
const char* find_ipset() {
  for (const char* path : kIpsetPaths) {
    if (access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

// `ipset restore` of the 100,000 ranges into a fresh hash:net set; seconds,
// or -1 when it fails.
double ipset_restore(const char* ipset) {
  std::string text = "create bench_ref hash:net maxelem 16777216\n";
  for (unsigned i = 0; i < kHundredK; ++i) {
    const rpc::IpScope r = range(i, 0);
    text += "add bench_ref " + utility::CIpText::format_range(r.start_ip, r.end_ip) + "\n";
  }
  const int fd = memfd_create("restore", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  lseek(fd, 0, SEEK_SET);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(fd, 0);
    char command[] = "restore";
    char* argv[] = {const_cast<char*>(ipset), command, nullptr};
    execv(ipset, argv);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(fd);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds_since(start) : -1;
}

// Persistent adds with 100,000 persistent ranges present, each saved to
// `rule_file` (which holds them), next to the bare append and fsync.
bool persistent_adds(CIpRuleSet& rules, const std::string& rule_file,
                     const std::string& floor_file) {
  auto add_and_save = [&](unsigned i) {
    const rpc::IpScope scope = range(2 * kHundredK + i, 0);
    return rules.add_scope(&scope) == 0 && rules.save_persis(rule_file.c_str()) == 0;
  };
  // One add untimed, to learn how much a save appends.
  const long long before = bench::file_size(rule_file);
  const bool added = add_and_save(0);
  const long long grown = bench::file_size(rule_file) - before;
  if (!added || before < 0 || grown <= 0 || grown > 256) {
    std::fprintf(stderr, "bench_ipfilter: a persistent add and save grew %s by %lld bytes\n",
                 rule_file.c_str(), grown);
    return false;
  }
  return bench::compare_with_append_fsync(
      "ipfilter_add_persis_at_100k", kPersistentSamples,
      [&](std::size_t i) { return add_and_save(1 + static_cast<unsigned>(i)); }, floor_file,
      static_cast<std::size_t>(grown), kGoalPersistentVsFlush);
}

int kernel_part() {
  const char* ipset = find_ipset();
  if (ipset == nullptr) {
    std::fprintf(stderr, "bench_ipfilter: no ipset program for the reference figure\n");
    return 1;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "bench_ipfilter: no network namespace; cannot measure the kernel path\n");
    return 1;
  }
  ipfilter::CIpsetKernelFilter kernel;
  CIpRuleSet rules(kernel, "", CIpRuleSet::steady_clock());
  rules.open({}, ipfilter::Switches());
  if (!rules.enforcing()) {
    std::fprintf(stderr,
                 "bench_ipfilter: ipset/iptables unusable; cannot measure the kernel path\n");
    return 1;
  }
  test_support::TempDir dir;
  Clock::time_point start = Clock::now();
  add_all(rules, 0, kHundredK, 300);
  bench::report("ipfilter_add_100k", seconds_since(start), "s", 3);
  single_adds(rules, kHundredK, "ipfilter_add_p50_at_100k", "ipfilter_add_p99_at_100k");

  std::vector<rpc::IpScope> buffer(kHundredK + kSamples);
  unsigned int size = 0;
  start = Clock::now();
  rules.query_all(buffer.data(), static_cast<unsigned>(buffer.size() * sizeof buffer[0]), size);
  bench::report("ipfilter_query_100k", seconds_since(start) * 1000, "ms", 3);

  rules.clear_all();
  add_all(rules, 0, kHundredK, 0);
  const std::string rule_file = dir.file("rules.pol");
  start = Clock::now();
  if (rules.save_persis(rule_file.c_str()) != 0) {
    std::fprintf(stderr, "bench_ipfilter: cannot save the rule file %s\n", rule_file.c_str());
    return 1;
  }
  bench::report("ipfilter_save_persis_100k", seconds_since(start) * 1000, "ms", 3);
  if (!persistent_adds(rules, rule_file, dir.file("append_floor"))) return 1;

  std::vector<rpc::IpScope> million;
  for (unsigned i = 0; i < kMillion; ++i) million.push_back(range(i, 0));
  start = Clock::now();
  rules.open(million, ipfilter::Switches());
  bench::report("ipfilter_open_rebuild_1m", seconds_since(start), "s", 3);
  single_adds(rules, kMillion, "ipfilter_add_p50_at_1m", "ipfilter_add_p99_at_1m");
  rules.close();
  kernel.remove_kernel_state();

  const double restore_s = ipset_restore(ipset);
  if (restore_s < 0) {
    std::fprintf(stderr, "bench_ipfilter: %s restore failed\n", ipset);
    return 1;
  }
  bench::report("ipset_restore_100k", restore_s, "s", 3);
  return 0;
}

}  // namespace

int main() {
  fwbase::CRunLog::set_stderr(false);
  memory_in_process();
  const pid_t child = fork();
  if (child == 0) _exit(kernel_part());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
