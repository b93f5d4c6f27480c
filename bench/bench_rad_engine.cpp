// One cycle of the monitor engine for all five resources (sampling, judging,
// history insert), beside its floor: the same kernel reads and the same
// SQLite inserts done directly, with nothing around them.
//
// The engine runs with the host's real objects on a temporary install
// directory, every resource watched with a sampling interval of one wake
// period, limits no sample reaches (so nothing is reported) and the root
// file system as its one disk. Its wake period is replaced by a wait that
// returns at once, and the one-second pause inside a CPU or network
// measurement by nothing, so a cycle costs only its own work. Each thread's
// CPU time per wake-up is measured on that thread; the figure is their sum.
// The floor does, per round on one thread: /proc/stat twice, /proc/meminfo
// twice (memory and swap), /proc/net/dev twice, the mount table with one
// statfs per mount, and five inserts, committed together every twelve
// rounds as the engine writes its history (once a minute, a wake-up every
// five seconds).
//
// The engine does more than its floor by design: every settings read first
// looks for the reload flag file, every mount is checked with access()
// before its statfs, and the interfaces are listed by ioctl. The ratio is
// reported beside the figures, without a goal.
//
// BENCH_ENGINE_SECONDS (default 10) is the length of the engine's run.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "bench/BenchReport.h"
#include "bench/RootDevice.h"
#include "frame/fwbase.h"
#include "host/objects/host_objects.h"
#include "system_rad/CSystemRADImpl.h"
#include "system_rad/CSystemRadData.h"
#include "system_rad/SamplingEnv.h"
#include "test_support/TempDir.h"

namespace {

double thread_cpu_us() {
  timespec now;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

int run_seconds() {
  const char* text = std::getenv("BENCH_ENGINE_SECONDS");
  int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 10;
}

std::string settings_xml() {
  const char* usage =
      "<power>1</power><duration>0</duration><max_used>101</max_used><alarm_method>0</alarm_method>"
      "<sampling_interval>5</sampling_interval><alarm_interval>300</alarm_interval>";
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<system_resource_anomaly_detect><resources>"
      << "<cpu>" << usage << "</cpu><mem>" << usage << "</mem><swap>" << usage << "</swap>"
      << "<net><power>1</power><duration>0</duration><up_threshold>1000000</up_threshold>"
      << "<down_threshold>1000000</down_threshold><alarm_method>0</alarm_method>"
      << "<sampling_interval>5</sampling_interval><alarm_interval>300</alarm_interval></net>"
      << "<disk><device id=\"" << bench::root_device()
      << "\"><power>1</power><threshold>101</threshold>"
      << "<alarm_method>0</alarm_method><sampling_interval>5</sampling_interval>"
      << "<alarm_interval>300</alarm_interval></device></disk>"
      << "</resources></system_resource_anomaly_detect>\n";
  return xml.str();
}

// Wake-ups and CPU time of each engine thread, seen from inside its wait.
class ThreadMeter {
 public:
  void on_wake() {
    double now = thread_cpu_us();
    std::lock_guard<std::mutex> lock(mutex_);
    Counter& counter = counters_[std::this_thread::get_id()];
    if (counter.wakes++ == 0) counter.first_cpu_us = now;
    counter.last_cpu_us = now;
  }
  // Sum over the threads of CPU time per wake-up, and the fewest wake-ups.
  void totals(double& cpu_us_per_cycle, long& fewest) {
    std::lock_guard<std::mutex> lock(mutex_);
    cpu_us_per_cycle = 0;
    fewest = -1;
    for (const auto& entry : counters_) {
      const Counter& c = entry.second;
      long cycles = c.wakes - 1;
      if (cycles <= 0) continue;
      cpu_us_per_cycle += (c.last_cpu_us - c.first_cpu_us) / cycles;
      if (fewest < 0 || cycles < fewest) fewest = cycles;
    }
  }
  std::size_t threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_.size();
  }

 private:
  struct Counter {
    long wakes = 0;
    double first_cpu_us = 0;
    double last_cpu_us = 0;
  };
  std::mutex mutex_;
  std::map<std::thread::id, Counter> counters_;
};

bool run_engine(double& cpu_us_per_cycle, long& cycles) {
  if (ec::failed(host::register_host_objects(*fwbase::IFWBase::instance()->global_env(), "."))) {
    std::fprintf(stderr, "bench_rad_engine: the host objects could not be registered\n");
    return false;
  }
  ThreadMeter meter;
  CSystemRADImpl engine;
  engine.set_wait_for_tests([&meter](utility::ConditionSleep& sleeper, long) {
    meter.on_wake();
    return sleeper.stop_flag ? 0 : -1;
  });
  if (ec::failed(engine.start())) {
    std::fprintf(stderr, "bench_rad_engine: the engine did not start\n");
    return false;
  }
  std::this_thread::sleep_for(std::chrono::seconds(run_seconds()));
  engine.stop();
  host::unregister_host_objects(*fwbase::IFWBase::instance()->global_env());
  meter.totals(cpu_us_per_cycle, cycles);
  if (meter.threads() != 5 || cycles <= 0) {
    std::fprintf(stderr, "bench_rad_engine: %zu engine threads woke, fewest cycles %ld\n",
                 meter.threads(), cycles);
    return false;
  }
  return true;
}

void read_whole(const char* path) {
  std::ifstream file(path);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void read_mounts_and_statfs() {
  std::ifstream mounts("/etc/mtab");
  std::string device, point, rest;
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    struct statfs info;
    ::statfs(point.c_str(), &info);
  }
}

void insert(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
}

const int kRoundsPerCommit = 12;

// CPU time of one floor round, on this thread.
double floor_cpu_us(int rounds) {
  sqlite3* db = nullptr;
  ::unlink("floor.db");
  if (sqlite3_open("floor.db", &db) != SQLITE_OK) return -1;
  sqlite3_exec(db,
               "create table cpu_date (id integer primary key autoincrement,usage integer,"
               "timestamp text);"
               "create table mem_date (id integer primary key autoincrement,total text,free text,"
               "timestamp text);",
               nullptr, nullptr, nullptr);
  const double start = thread_cpu_us();
  for (int i = 0; i < rounds; ++i) {
    if (i % kRoundsPerCommit == 0)
      sqlite3_exec(db, "begin transaction;", nullptr, nullptr, nullptr);
    read_whole("/proc/stat");
    read_whole("/proc/stat");
    read_whole("/proc/meminfo");
    read_whole("/proc/meminfo");
    read_whole("/proc/net/dev");
    read_whole("/proc/net/dev");
    read_mounts_and_statfs();
    insert(db, "insert into cpu_date(usage,timestamp) values (5,'2026-12-13 04:00:00');");
    for (int table = 0; table < 4; ++table) {
      insert(db,
             "insert into mem_date(total,free,timestamp) values "
             "('8000000000','4000000000','2026-12-13 04:00:00');");
    }
    if (i % kRoundsPerCommit == kRoundsPerCommit - 1)
      sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
  }
  const double spent = thread_cpu_us() - start;
  sqlite3_close(db);
  return spent / rounds;
}

}  // namespace

int main() {
  test_support::TempDir dir(true);  // the engine works below the working directory
  dir.make_dirs("config/system_resource_anomaly_detect");
  dir.make_dirs("config/other");
  dir.make_dirs("runlog");
  dir.make_dirs("tmp");
  dir.write("config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml",
            settings_xml());
  utility::sampling_env().pause_one_second = [] {};

  // The network sampler traces each pass on standard output; keep it out of
  // the figures.
  std::fflush(stdout);
  const int saved_stdout = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  double engine_us = 0;
  long cycles = 0;
  const bool ran = run_engine(engine_us, cycles);
  std::fflush(stdout);
  ::dup2(saved_stdout, 1);
  ::close(null);
  ::close(saved_stdout);
  if (!ran) return 1;
  // Two floor runs; the lower one counts, so noise never flatters the engine.
  const double floor_us = std::min(floor_cpu_us(600), floor_cpu_us(600));
  if (floor_us <= 0) {
    std::fprintf(stderr, "bench_rad_engine: the floor could not be measured\n");
    return 1;
  }
  std::printf("# %ld cycles or more per engine thread in %d s\n", cycles, run_seconds());
  bench::report("rad_engine_cycle_cpu", engine_us, "us", 1);
  bench::report("rad_engine_floor_cpu", floor_us, "us", 1);
  bench::report("rad_engine_cycle_vs_floor", engine_us / floor_us, "x", 2);
  return 0;
}
