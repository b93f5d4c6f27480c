// Cost of one call of each resource sampler next to its floor, the plain
// system calls that any reader of the same data makes: a bare read of the
// same kernel file (open, read all, close), and for the file-system listing
// the mtab read plus one statfs per mount. Sampler and floor take turns call
// by call, so both see the same load. Prints the median of each in
// microseconds and the sampler/floor ratio, whose goal is at most 1.5.
// Exits 1 when a sampler fails on this machine.
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "system_rad/CCpuInfo.h"
#include "system_rad/CDiskInfo.h"
#include "system_rad/CMemInfo.h"
#include "system_rad/CNetInfo.h"
#include "system_rad/SamplingEnv.h"

namespace {

const int kCalls = 2000;
const int kWarmUp = 100;
const double kGoalRatio = 1.5;

double time_us(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// The floor: the whole file read into a buffer with plain system calls.
std::size_t bare_read(const std::string& path) {
  static char buffer[1 << 16];
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  close(fd);
  return total;
}

// The floor of the file-system listing: the mtab read plus the one system
// call per mount point that gives its figures.
void bare_read_and_statfs(const std::string& path, const std::vector<std::string>& mounts) {
  bare_read(path);
  struct statfs fs;
  for (const std::string& mount : mounts) statfs(mount.c_str(), &fs);
}

// Times `call` and `floor` in turns, kCalls each after kWarmUp untimed
// turns, and prints both medians and their ratio, which is the figure
// `ratio_name` with its goal.
void compare(const std::string& sampler, const std::string& floor_name,
             const std::string& ratio_name, const std::function<void()>& call,
             const std::function<void()>& floor) {
  for (int i = 0; i < kWarmUp; ++i) {
    call();
    floor();
  }
  std::vector<double> call_us, floor_us;
  call_us.reserve(kCalls);
  floor_us.reserve(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    call_us.push_back(time_us(call));
    floor_us.push_back(time_us(floor));
  }
  const double sampler_median = bench::percentile(call_us, 0.5);
  const double floor_median = bench::percentile(floor_us, 0.5);
  bench::report("sampler_" + sampler + "_us", sampler_median, "us", 2);
  bench::report(floor_name, floor_median, "us", 2);
  bench::report(ratio_name, sampler_median / floor_median, "x", 2);
  bench::goal(ratio_name, "<=", kGoalRatio);
}

// A sampler compared with a bare read of the one kernel file it reads.
void compare_with_file(const char* sampler, const char* file, const std::string& path,
                       const std::function<void()>& call) {
  compare(sampler, std::string("bare_read_") + file + "_us",
          std::string("sampler_") + sampler + "_vs_bare", call, [&path] { bare_read(path); });
}

}  // namespace

int main() {
  const utility::SamplingEnv& env = utility::sampling_env();
  bool ok = true;

  compare_with_file("cpu_stat", "proc_stat", env.proc_stat, [&ok] {
    utility::CCpuInfo::CpuStat stat;
    ok = utility::CCpuInfo::get_cpu_stat(stat) == 0 && ok;
  });
  compare_with_file("mem_stat", "proc_meminfo", env.proc_meminfo, [&ok] {
    utility::CMemInfo::MemStat stat;
    ok = utility::CMemInfo::get_mem_stat(stat) == 0 && ok;
  });
  compare_with_file("net_stat", "proc_net_dev", env.proc_net_dev, [&ok] {
    utility::CNetInfo::NetStat stat = {};
    ok = utility::CNetInfo::get_net_stat("lo", stat) == 0 && ok;
  });

  std::vector<utility::CDiskInfo::DiskInfo> disks;
  ok = utility::CDiskInfo::get_disk_info(disks) == 0 && ok;
  std::vector<std::string> mounts;
  for (const utility::CDiskInfo::DiskInfo& disk : disks) mounts.push_back(disk.mount_point);
  compare(
      "disk_info", "bare_read_etc_mtab_statfs_us", "sampler_disk_info_vs_bare_statfs",
      [&ok] {
        std::vector<utility::CDiskInfo::DiskInfo> list;
        ok = utility::CDiskInfo::get_disk_info(list) == 0 && ok;
      },
      [&] { bare_read_and_statfs(env.etc_mtab, mounts); });

  if (!ok) std::fprintf(stderr, "bench_samplers: a sampler failed on this machine\n");
  return ok ? 0 : 1;
}
