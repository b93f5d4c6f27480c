// Registration with the cloud center: `cloud_join some-uuid` against the
// scripted test center (HTTPS on 127.0.0.1), next to curl posting the very
// body cloud_join sent to the same URL, the floor of one process, one TLS
// handshake and one POST. The two take turns, in separate processes, for 30
// rounds after 3 warm-up rounds. Prints the wall time of each (min, median,
// max in ms, from start to exit), each one's peak resident memory (ru_maxrss
// of wait4) and the ratio of the medians, with its goal.
//
// The benchmark moves into a mount namespace of its own before anything
// else: /etc is an overlay (the machine id cloud_join keeps lands in a
// scratch directory) and /var/log a tmpfs whose version_control names a
// temporary install directory. The machine's own files are never touched.
// Exits 1 with the reason when it cannot measure: no private mounts, no
// test center, no curl, or a run of either that failed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "test_support/CTestCenter.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using test_support::CTestCenter;

const char kJoin[] = AGENT_BIN_DIR "/cloud_join";
const char kCurl[] = "/usr/bin/curl";
const char kRegister[] = "/server/server_register_machine";
const char kAccepted[] = "{\"errorcode\":\"0\"}";
const char kUuid[] = "some-uuid";
const char kVersionFile[] = "/var/log/version_control";
const int kWarmUpRounds = 3;
const int kRounds = 30;
const double kGoalVsCurl = 1.5;

// One run of a program to its end.
struct Run {
  int status = -1;  // exit status; 128 + signal; -1 when it could not run
  double ms = 0;    // from just before the start to the reap
  long maxrss_kb = 0;
};

// Runs argv[0] with stdin from /dev/null and stdout and stderr into the
// file `output`.
Run run(const std::vector<std::string>& argv, const std::string& output) {
  Run result;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t child = -1;
  const Clock::time_point start = Clock::now();
  const int failure = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return result;
  int status = 0;
  struct rusage usage {};
  pid_t reaped;
  while ((reaped = ::wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (reaped != child) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.maxrss_kb = usage.ru_maxrss;
  return result;
}

// The samples of one tool.
struct Samples {
  std::vector<double> ms;
  std::vector<double> rss_kb;

  void add(const Run& run) {
    ms.push_back(run.ms);
    rss_kb.push_back(static_cast<double>(run.maxrss_kb));
  }
  // Prints min, median and max of the times and the median and max of the
  // peaks under `name`; the median time.
  double report(const std::string& name) {
    const double median = bench::percentile(ms, 0.5);
    bench::report(name + "_ms_min", ms.front(), "ms", 2);
    bench::report(name + "_ms_median", median, "ms", 2);
    bench::report(name + "_ms_max", ms.back(), "ms", 2);
    bench::report(name + "_peak_rss_kb_median", bench::percentile(rss_kb, 0.5), "kB", 0);
    bench::report(name + "_peak_rss_kb_max", rss_kb.back(), "kB", 0);
    return median;
  }
};

std::string config_xml(const std::string& center) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
         "  <var name=\"cloud_center\" value=\"" +
         center +
         "\"/>\n"
         "  <var name=\"upload_log\" value=\"0\"/>\n"
         "  <var name=\"version\" value=\"2.5.1\"/>\n</Data>\n";
}

// What the rounds share.
struct Bench {
  std::vector<std::string> join;
  std::vector<std::string> curl;
  std::string output;  // where a run's stdout and stderr go
  Samples join_samples;
  Samples curl_samples;
};

// One run of cloud_join (a registration accepted: exit 0, nothing printed)
// or of curl (exit 0 on status 200); false with the reason on stderr.
bool take_turn(Bench& bench, bool join, bool keep) {
  const Run result = run(join ? bench.join : bench.curl, bench.output);
  const std::string printed = test_support::read_file(bench.output);
  if (result.status != 0 || (join && !printed.empty())) {
    std::fprintf(stderr, "bench_cloud_join: %s exited with status %d: %s\n",
                 join ? "cloud_join" : "curl", result.status, printed.c_str());
    return false;
  }
  if (keep) (join ? bench.join_samples : bench.curl_samples).add(result);
  return true;
}

// Round `round`: both tools once, cloud_join first in the even rounds.
bool round_trip(Bench& bench, int round, bool keep) {
  const bool join_first = round % 2 == 0;
  return take_turn(bench, join_first, keep) && take_turn(bench, !join_first, keep);
}

// Every request went to the registration path, and curl's bodies (at least
// one per curl run) are the body cloud_join sent.
bool check_requests(const CTestCenter& center, const std::string& body, std::size_t expected) {
  const std::vector<CTestCenter::Request> requests = center.requests();
  std::size_t same = 0;
  for (const CTestCenter::Request& request : requests) {
    if (request.path != kRegister) {
      std::fprintf(stderr, "bench_cloud_join: a request went to %s\n", request.path.c_str());
      return false;
    }
    if (request.body == body) ++same;
  }
  if (requests.size() == expected && same >= expected / 2) return true;
  std::fprintf(stderr,
               "bench_cloud_join: the center got %zu requests (%zu with the body), not %zu\n",
               requests.size(), same, expected);
  return false;
}

}  // namespace

int main() {
  test_support::CPrivateMounts mounts;
  std::string why;
  if (!mounts.enter(why)) {
    std::fprintf(stderr, "bench_cloud_join: cannot measure without private mounts: %s\n",
                 why.c_str());
    return 1;
  }
  if (::access(kCurl, X_OK) != 0) {
    std::fprintf(stderr, "bench_cloud_join: no %s: no floor to compare with\n", kCurl);
    return 1;
  }
  test_support::TempDir dir;
  dir.make_dirs("center");
  dir.make_dirs("install/config/other");
  CTestCenter center(dir.file("center"));
  if (!center.start() || !center.script(kRegister, {CTestCenter::Answer::with_body(kAccepted)})) {
    std::fprintf(stderr, "bench_cloud_join: no test center: %s\n", center.error().c_str());
    return 1;
  }
  dir.write("install/config.xml", config_xml(center.address()));
  std::ofstream(kVersionFile, std::ios::trunc) << dir.file("install") << "\n";

  Bench bench;
  bench.join = {kJoin, kUuid};
  bench.output = dir.file("output");
  // The first run makes the machine id; its request gives curl's body.
  if (!take_turn(bench, true, false)) return 1;
  const std::vector<CTestCenter::Request> first = center.requests();
  if (first.size() != 1) {
    std::fprintf(stderr, "bench_cloud_join: cloud_join sent %zu requests, not 1\n", first.size());
    return 1;
  }
  const std::string body = first[0].body;
  dir.write("body", body);
  // As cloud_join does: no certificate check. -f: an error status fails the run.
  bench.curl = {kCurl,
                "-sfk",
                "-o",
                "/dev/null",
                "--data-binary",
                "@" + dir.file("body"),
                "https://" + center.address() + kRegister};

  for (int round = 0; round < kWarmUpRounds + kRounds; ++round) {
    if (!round_trip(bench, round, round >= kWarmUpRounds)) return 1;
  }
  if (!check_requests(center, body, 1 + 2 * (kWarmUpRounds + kRounds))) return 1;
  const double join_ms = bench.join_samples.report("cloud_join_register");
  const double curl_ms = bench.curl_samples.report("curl_register");
  bench::report("cloud_join_register_vs_curl", join_ms / curl_ms, "x", 2);
  bench::goal("cloud_join_register_vs_curl", "<=", kGoalVsCurl);
  return 0;
}
