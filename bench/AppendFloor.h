// The floor of a change that is kept on disk: the same number of bytes
// appended to a file on the same file system and flushed (open with
// O_APPEND, write, fsync, close), which no persistent change can undercut.
// A change's latency is compared with it in turns, so that both see the
// same disk and the same load.
#ifndef BENCH_APPENDFLOOR_H_
#define BENCH_APPENDFLOOR_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"

namespace bench {

// The size of `path` in bytes; -1 when it cannot be looked at.
inline long long file_size(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Appends `bytes` bytes (a line) to `path`, created when missing, and
// flushes it to the disk. False on failure.
inline bool append_and_sync(const std::string& path, std::size_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string line(bytes, 'x');
  if (!line.empty()) line.back() = '\n';
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
            ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Runs `change(i)` for i in [0, samples) and as many appends of `bytes`
// bytes to `floor_path` in turns (which goes first alternates), timing each.
// Prints <name>_p50 and _p99, <name>_append_fsync_p50 and _p99, and
// <name>_p99_vs_append_fsync, whose goal is at most `goal_ratio`. False,
// with the reason on stderr, when a change or an append fails.
inline bool compare_with_append_fsync(const std::string& name, std::size_t samples,
                                      const std::function<bool(std::size_t)>& change,
                                      const std::string& floor_path, std::size_t bytes,
                                      double goal_ratio) {
  typedef std::chrono::steady_clock Clock;
  std::vector<double> change_us, floor_us;
  auto time_us = [](const std::function<bool()>& work, std::vector<double>& out) {
    const Clock::time_point start = Clock::now();
    const bool ok = work();
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return ok;
  };
  for (std::size_t i = 0; i < samples; ++i) {
    const std::function<bool()> one_change = [&] { return change(i); };
    const std::function<bool()> one_append = [&] { return append_and_sync(floor_path, bytes); };
    const bool change_first = i % 2 == 0;
    bool ok = time_us(change_first ? one_change : one_append, change_first ? change_us : floor_us);
    ok = ok && time_us(change_first ? one_append : one_change, change_first ? floor_us : change_us);
    if (!ok) {
      std::fprintf(stderr, "%s: sample %zu failed (the change or the append to %s)\n", name.c_str(),
                   i, floor_path.c_str());
      return false;
    }
  }
  const double change_p99 = percentile(change_us, 0.99);
  const double floor_p99 = percentile(floor_us, 0.99);
  report(name + "_p50", percentile(change_us, 0.5), "us");
  report(name + "_p99", change_p99, "us");
  report(name + "_append_fsync_p50", percentile(floor_us, 0.5), "us");
  report(name + "_append_fsync_p99", floor_p99, "us");
  report(name + "_p99_vs_append_fsync", change_p99 / floor_p99, "x", 2);
  goal(name + "_p99_vs_append_fsync", "<=", goal_ratio);
  return true;
}

}  // namespace bench

#endif  // BENCH_APPENDFLOOR_H_
