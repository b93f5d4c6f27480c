// The engine's threads in-process: fake host objects in the framework's
// global environment, settings and sampling files in a temporary working
// directory, and a wait that lets the threads through one wake-up at a time.
#include <ace/Guard_T.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "system_rad/CSystemRADConfig.h"
#include "system_rad/CSystemRADImpl.h"
#include "system_rad/CSystemRadAlarm.h"
#include "system_rad/CSystemRadData.h"
#include "system_rad/SamplingEnv.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"

namespace {

// Written by install() under the working directory, where the config reads it.
const char kSettings[] =
    "config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml";
// step() counts a round finished only when this many threads are waiting again.
const int kEngineThreads = 5;

// What the fake host objects saw; shared by every clone.
struct HostState {
  std::mutex mutex;
  // Answer to get_monitor_power; starts on, and a test turns it off to check that nothing is
  // sampled.
  bool monitor_power = true;
  // Copies of every SystemRadLog written, in arrival order.
  std::vector<SystemRadLog> records;
  std::vector<std::vector<std::string>> warnings;
  std::map<std::string, int> released;  // object name -> releases of handed-out clones

  // Takes the shared mutex because clones of all three objects count into this one map.
  void count_release(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    ++released[name];
  }
};

template <class Interface>
class FakeObject : public Interface {
 public:
  // The shared_ptr keeps HostState alive for as long as any clone exists. name_ is kept as a
  // pointer, not copied, so the string must outlive every clone.
  FakeObject(std::shared_ptr<HostState> state, const char* name) : state_(state), name_(name) {}
  int version() const override { return 1; }
  fwbase::IGlobalEnv::IObject* clone() const override { return make_clone(); }
  // Counts the release under the object's name before deleting itself, so a test can tell which
  // objects the engine gave back.
  void release() override {
    state_->count_release(name_);
    delete this;
  }

 protected:
  virtual fwbase::IGlobalEnv::IObject* make_clone() const = 0;
  std::shared_ptr<HostState> state_;
  const char* name_;
};

class FakeLogOut : public FakeObject<IObj_LogOut> {
 public:
  using FakeObject::FakeObject;
  // Copies the record under the shared mutex, since engine threads write while the test may read.
  ec::EC write_log(SystemRadLog* log) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->records.push_back(*log);
    return ec::kFwOk;
  }
  fwbase::IGlobalEnv::IObject* make_clone() const override { return new FakeLogOut(state_, name_); }
};

class FakeWarningWindow : public FakeObject<IObj_ShowWarningWindow> {
 public:
  using FakeObject::FakeObject;
  ec::EC show_warning(std::string time_text, std::string display_type, std::string text) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->warnings.push_back({time_text, display_type, text});
    return ec::kFwOk;
  }
  fwbase::IGlobalEnv::IObject* make_clone() const override {
    return new FakeWarningWindow(state_, name_);
  }
};

class FakeGlobalConfig : public FakeObject<IObj_GlobalConfig> {
 public:
  using FakeObject::FakeObject;
  bool set_monitor_power(bool on) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->monitor_power = on;
    return true;
  }
  bool get_monitor_power() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->monitor_power;
  }
  // Settings these tests do not use answer false and leave their output untouched.
  bool set_apache_path(const std::string&) override { return false; }
  bool get_apache_path(std::string&) override { return false; }
  bool set_nginx_path(const std::string&) override { return false; }
  bool get_nginx_path(std::string&) override { return false; }
  bool set_tomcat_path(const std::string&) override { return false; }
  bool get_tomcat_path(std::string&) override { return false; }
  bool set_tomcat_kind(const int&) override { return false; }
  bool get_tomcat_kind(int&) override { return false; }
  fwbase::IGlobalEnv::IObject* make_clone() const override {
    return new FakeGlobalConfig(state_, name_);
  }
};

// Hands out wake-ups in rounds: step() lets every engine thread through one
// wake-up and returns once all are waiting again, so each has finished
// exactly one pass of its loop. Returns at once for a stopped sleeper.
class Stepper {
 public:
  // The requested time is ignored, so a pause ends only by a round or a stop.
  CSystemRADImpl::WaitFn wait_fn() {
    return [this](utility::ConditionSleep& sleeper, long) { return wait(sleeper); };
  }

  // False when the threads did not all come back within a generous bound.
  bool step() {
    // Only the last registered sleeper is broadcast, so stepping relies on every engine thread
    // pausing on that same ConditionSleep. Bumping round_ under the sleeper's own mutex means a
    // thread between its round check and condition.wait() cannot miss the broadcast. The final
    // wait passes once kEngineThreads threads are waiting with a passed count equal to the new
    // round, each having finished one loop pass.
    utility::ConditionSleep* sleeper = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!arrived_.wait_for(lock, kBound, [this] { return sleeper_ != nullptr; })) return false;
      sleeper = sleeper_;
    }
    {
      ACE_Guard<ACE_Thread_Mutex> guard(sleeper->mutex);
      ++round_;
      sleeper->condition.broadcast();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, kBound, [this] { return waiting_in(round_) == kEngineThreads; });
  }

  // Like step(), but each thread's wait answers 0 without a stop, as a
  // spurious wake-up of the condition does.
  bool spurious_step() {
    // Read before step() increments round_, so it marks exactly the round about to be handed out.
    spurious_round_ = round_ + 1;
    return step();
  }

 private:
  static constexpr std::chrono::seconds kBound{60};

  // Example: a thread that has passed 2 rounds registers as waiting in round 2 and sleeps until
  // round_ reaches 3. It then records 3 passed, and step() counts it in round 3 when it waits
  // again.
  int wait(utility::ConditionSleep& sleeper) {
    const std::thread::id me = std::this_thread::get_id();
    long seen = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sleeper_ = &sleeper;
      // A thread seen for the first time default-inserts 0 passed rounds.
      seen = passed_[me];
      waiting_[me] = seen;
    }
    arrived_.notify_all();
    {
      ACE_Guard<ACE_Thread_Mutex> guard(sleeper.mutex);
      while (!sleeper.stop_flag && round_ <= seen) sleeper.condition.wait();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      passed_[me] = seen + 1;
      waiting_.erase(me);
    }
    // 0 for a stop or for the round marked spurious, -1 otherwise, as a timed-out pause would
    // answer.
    return sleeper.stop_flag || spurious_round_ == seen + 1 ? 0 : -1;
  }

  // Called from step()'s predicate, which holds mutex_.
  int waiting_in(long round) {
    int count = 0;
    for (const auto& entry : waiting_) count += entry.second == round;
    return count;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  utility::ConditionSleep* sleeper_ = nullptr;
  std::map<std::thread::id, long> passed_;   // rounds each thread went through
  std::map<std::thread::id, long> waiting_;  // threads waiting, with their rounds
  // Atomic because wait() reads it under the sleeper's mutex while step() reads it under mutex_.
  std::atomic<long> round_{0};
  std::atomic<long> spurious_round_{0};
};

std::string section(const std::string& name, const std::string& fields) {
  return "<" + name + ">" + fields + "</" + name + ">\n";
}

// Duration 0 reports the first anomalous sample, and interval 5 makes every wake-up a sample;
// alarms are throttled by 300.
std::string usage_fields(int power, int max_used, int alarm_method) {
  return "<power>" + std::to_string(power) + "</power><duration>0</duration><max_used>" +
         std::to_string(max_used) + "</max_used><alarm_method>" + std::to_string(alarm_method) +
         "</alarm_method><sampling_interval>5</sampling_interval>"
         "<alarm_interval>300</alarm_interval>";
}

// Up and down limits fill up_threshold and down_threshold; the alarm method is 0 and the alarm
// interval 100.
std::string net_fields(int power, int up, int down) {
  return "<power>" + std::to_string(power) + "</power><duration>0</duration><up_threshold>" +
         std::to_string(up) + "</up_threshold><down_threshold>" + std::to_string(down) +
         "</down_threshold><alarm_method>0</alarm_method><sampling_interval>5</sampling_interval>"
         "<alarm_interval>100</alarm_interval>";
}

// Settings with only memory and the network switchable; CPU and swap off.
std::string settings(int mem_power, int mem_alarm_method, int net_power, int up, int down) {
  // CPU and swap sections are always written with power 0, so only memory and network can act.
  return "<?xml version=\"1.0\"?>\n<system_resource_anomaly_detect>\n  <resources>\n" +
         section("cpu", usage_fields(0, 90, 4)) +
         section("mem", usage_fields(mem_power, 50, mem_alarm_method)) +
         section("net", net_fields(net_power, up, down)) + section("swap", usage_fields(0, 90, 4)) +
         "  </resources>\n</system_resource_anomaly_detect>\n";
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dirs("config");
    dir_.make_dirs("tmp");
    // 75 % of the memory used; no network interface has traffic.
    dir_.write("meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nCached: 100 kB\nBuffers: 50 kB\n");
    dir_.write("net_dev", "Inter-|\n face |\n");
    saved_env_ = utility::sampling_env();
    utility::sampling_env().proc_meminfo = dir_.file("meminfo");
    utility::sampling_env().proc_net_dev = dir_.file("net_dev");
    utility::sampling_env().pause_one_second = [] {};
    // Alarms are collected here instead of being sent; TearDown clears the observer so none
    // reaches a finished fixture.
    CSystemRadAlarm::observer_for_tests() = [this](const CSystemRadAlarm::SystemRadAlarm& alarm) {
      std::lock_guard<std::mutex> lock(alarms_mutex_);
      alarms_.push_back(alarm);
    };
  }

  void TearDown() override {
    CSystemRadAlarm::observer_for_tests() = nullptr;
    for (const char* name : {kObjLogOut, kObjGlobalConfig, kObjShowWarningWindow})
      env()->unregister_object(name);
    CSystemRadData::instance()->release();
    utility::sampling_env() = saved_env_;
  }

  static fwbase::IGlobalEnv* env() { return fwbase::IFWBase::instance()->global_env(); }

  // Re-initialises the config singleton after writing, so the next engine reads the new file.
  void install(const std::string& xml) {
    dir_.write(kSettings, xml);
    CSystemRADConfig::instance()->init(nullptr);
  }

  // All three fakes share host_, so records, warnings and releases from any clone land in one
  // place.
  void register_all() {
    const FakeLogOut log_out(host_, kObjLogOut);
    const FakeGlobalConfig global_config(host_, kObjGlobalConfig);
    const FakeWarningWindow warning_window(host_, kObjShowWarningWindow);
    env()->register_object(kObjLogOut, &log_out);
    env()->register_object(kObjGlobalConfig, &global_config);
    env()->register_object(kObjShowWarningWindow, &warning_window);
  }

  // Starts a new engine stepped by a new `stepper_`; start answers the
  // success of the last look-up.
  std::unique_ptr<CSystemRADImpl> start_engine() {
    // A new Stepper per engine, because its round and pass counts belong to one set of threads.
    stepper_ = std::make_unique<Stepper>();
    auto engine = std::make_unique<CSystemRADImpl>();
    engine->set_wait_for_tests(stepper_->wait_fn());
    EXPECT_EQ(ec::kFwOk, engine->start());
    return engine;
  }

  std::vector<CSystemRadData::SystemRadDataMem> mem_rows() {
    std::vector<CSystemRadData::SystemRadDataMem> rows;
    CSystemRadData::instance()->get_mem_all_records(rows);
    return rows;
  }

  test_support::TempDir dir_{true};
  std::shared_ptr<HostState> host_ = std::make_shared<HostState>();
  std::unique_ptr<Stepper> stepper_;
  std::mutex alarms_mutex_;
  std::vector<CSystemRadAlarm::SystemRadAlarm> alarms_;

 private:
  utility::SamplingEnv saved_env_;
};

// Formats in local time with the same layout as time_text, so a record's text can be checked
// against its own report_time.
std::string local_text(std::time_t when) {
  std::tm local = {};
  ::localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

const std::regex kTimeForm("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");

// Runs once per alarm method with memory at 75% against a limit of 50: two steps give two
// identical records. Warnings come only for methods 4 and 5, and there is a single alarm. History
// is counted from its size before each row, since rows share the store.
TEST_F(EngineTest, MemoryAnomalyIsRecordedWarnedAlarmedAndKeptInHistory) {
  const struct {
    int alarm_method;
    bool warns;
  } rows[] = {{4, true}, {5, true}, {3, false}};
  register_all();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.alarm_method);
    install(settings(1, row.alarm_method, 0, 0, 0));
    const std::size_t history_before = mem_rows().size();
    // Cleared between rows after the previous row's stop(), when no engine thread writes to it.
    host_->records.clear();
    host_->warnings.clear();
    alarms_.clear();
    std::unique_ptr<CSystemRADImpl> engine = start_engine();
    ASSERT_TRUE(stepper_->step());
    ASSERT_TRUE(stepper_->step());
    EXPECT_EQ(ec::kRadOk, engine->stop());

    const std::string text = "内存使用率出现异常，当前使用率:75%";
    ASSERT_EQ(2u, host_->records.size());
    for (const SystemRadLog& record : host_->records) {
      EXPECT_EQ("", record.source);
      EXPECT_EQ(4, record.log_type);
      EXPECT_EQ(50, record.limit);
      EXPECT_EQ(75, record.value);
      EXPECT_EQ(text, record.content);
      EXPECT_EQ(local_text(record.report_time), record.time_text);
      EXPECT_TRUE(std::regex_match(record.time_text, kTimeForm)) << record.time_text;
    }
    if (row.warns) {
      ASSERT_EQ(2u, host_->warnings.size());
      EXPECT_EQ((std::vector<std::string>{host_->records[0].time_text, "内存监控", text}),
                host_->warnings[0]);
    } else {
      EXPECT_TRUE(host_->warnings.empty());
    }
    // The second report falls within the alarm interval.
    ASSERT_EQ(1u, alarms_.size());
    EXPECT_EQ(static_cast<std::uint32_t>(row.alarm_method), alarms_[0].alarm_method);
    EXPECT_EQ("", alarms_[0].subject);
    EXPECT_EQ("", alarms_[0].text);

    const std::vector<CSystemRadData::SystemRadDataMem> history = mem_rows();
    ASSERT_EQ(history_before + 2, history.size());
    // Values in bytes: 1000 kB total is 1000 * 1024, and the 100 + 100 + 50 kB counted free is 250
    // * 1024.
    EXPECT_EQ(1024000u, history.back().total);
    EXPECT_EQ(256000u, history.back().free);
    EXPECT_TRUE(std::regex_match(history.back().timestamp, kTimeForm));
    std::vector<CSystemRadData::SystemRadDataCpu> cpu;
    CSystemRadData::instance()->get_cpu_all_records(cpu);
    EXPECT_TRUE(cpu.empty()) << "the CPU is not watched";
  }
}

TEST_F(EngineTest, ASpuriousWakeUpKeepsTheResourceWatched) {
  register_all();
  install(settings(1, 4, 0, 0, 0));
  std::unique_ptr<CSystemRADImpl> engine = start_engine();
  ASSERT_TRUE(stepper_->step());
  // The spurious round must not end the memory thread: three steps give three records.
  ASSERT_TRUE(stepper_->spurious_step()) << "a thread left its loop";
  ASSERT_TRUE(stepper_->step());
  EXPECT_EQ(ec::kRadOk, engine->stop());
  EXPECT_EQ(3u, host_->records.size());
}

TEST_F(EngineTest, UploadAndDownloadInOneCycleGiveTwoRecordsAndOneAlarm) {
  register_all();
  // Below zero every rate, even none, is above the limit.
  install(settings(0, 0, 1, -1, -2));
  std::unique_ptr<CSystemRADImpl> engine = start_engine();
  ASSERT_TRUE(stepper_->step());
  engine->stop();
  ASSERT_EQ(2u, host_->records.size());
  EXPECT_EQ(5, host_->records[0].log_type);
  EXPECT_EQ(-1, host_->records[0].limit);
  EXPECT_EQ("网络上行(上传)流量出现异常，异常值为:0.00MB/秒", host_->records[0].content);
  EXPECT_EQ(6, host_->records[1].log_type);
  EXPECT_EQ(-2, host_->records[1].limit);
  EXPECT_EQ(1u, alarms_.size());
  EXPECT_TRUE(host_->warnings.empty());
  std::vector<CSystemRadData::SystemRadDataNet> net;
  CSystemRadData::instance()->get_net_all_records(net);
  ASSERT_FALSE(net.empty());
  // Upload is 0 because net_dev lists no interface.
  EXPECT_EQ(0u, net.back().up);
}

TEST_F(EngineTest, NetworkLimitsFromTwoGigabytesPerSecondAreNotOverflowed) {
  register_all();
  // In int arithmetic these limits read as negative byte rates, which any
  // rate exceeds.
  for (int limit : {2048, 4095, 4096}) {
    SCOPED_TRACE(limit);
    // Texts divide rates by 1048576, so 2048 here is 2048 * 1048576 = 2^31 bytes per second, one
    // past int's range.
    install(settings(0, 0, 1, limit, limit));
    std::unique_ptr<CSystemRADImpl> engine = start_engine();
    ASSERT_TRUE(stepper_->step());
    engine->stop();
    EXPECT_TRUE(host_->records.empty());
    EXPECT_TRUE(alarms_.empty());
  }
}

// Memory and both network directions would be anomalous here, yet with monitor power off no
// record, alarm or history row appears.
TEST_F(EngineTest, MonitoringSwitchedOffSamplesNothing) {
  register_all();
  host_->monitor_power = false;
  install(settings(1, 4, 1, -1, -1));
  const std::size_t history_before = mem_rows().size();
  std::unique_ptr<CSystemRADImpl> engine = start_engine();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stepper_->step());
  engine->stop();
  EXPECT_TRUE(host_->records.empty());
  EXPECT_TRUE(alarms_.empty());
  EXPECT_EQ(history_before, mem_rows().size());
}

// Look-ups run in the order log out, global config, warning window. Only the objects before the
// missing one are found, each released exactly once across two stop() calls.
TEST_F(EngineTest, MissingHostObjectFailsStartAndStopReleasesOnlyWhatWasFound) {
  const struct {
    const char* missing;
    const char* line;
    std::vector<const char*> found;
  } rows[] = {
      {kObjLogOut, "从全局环境中取得日志对象失败", {}},
      {kObjGlobalConfig, "从全局环境中取得Zelmor全局配置文件设置对象失败", {kObjLogOut}},
      {kObjShowWarningWindow,
       "从全局环境中取得发送报警窗口对象失败",
       {kObjLogOut, kObjGlobalConfig}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.missing);
    register_all();
    env()->unregister_object(row.missing);
    host_->released.clear();
    test_support::RunLogCapture log;
    CSystemRADImpl engine;
    EXPECT_EQ(ec::kFwNotFound, engine.start());
    // The run log must carry the line naming the missing object.
    EXPECT_TRUE(log.saw(row.line));
    engine.stop();
    // A second stop() must release nothing again.
    engine.stop();
    std::map<std::string, int> expected;
    for (const char* name : row.found) expected[name] = 1;
    EXPECT_EQ(expected, host_->released);
  }
}

}  // namespace
