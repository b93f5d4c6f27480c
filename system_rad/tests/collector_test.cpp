/*
 * Drives CResourceInfoCollector end to end against a local test data service. Each test points the
 * sampling environment at fixture and temporary files, writes the service address and reserve
 * settings, and registers a fake cloud center. It also routes every collector pause through a
 * PauseStepper. The test then ends pauses one step at a time with tick() or wake(), waits until
 * all workers park again, and inspects the JSON documents posted to the service, keyed by ds_name.
 * CSendData is set up once for the whole suite and released after its last test.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/fwbase.h"
#include "system_rad/CResourceInfoCollector.h"
#include "system_rad/CSendData.h"
#include "system_rad/CSystemRADConfig.h"
#include "system_rad/SamplingEnv.h"
#include "system_rad/tests/reserve_settings_text.h"
#include "test_support/CTestDataService.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "tests/host/FakeCloudCenter.h"

namespace {

using system_rad_test::kSettingsFile;
using system_rad_test::settings_text;
using Clock = std::chrono::steady_clock;

// The id the fake cloud center reports; every posted document must carry it in "id".
const char kMachineId[] = "0123456789abcdef0123456789abcdef";
const int kWaitMs = 30000;  // generous bound for anything the test waits for
// step() waits for this many parked workers before it ends any pause, so no worker is left behind
// a step.
const int kWorkers = 4;
// 1000 kB total, 500 + 70 + 0 kB available: 0.43 used.
const char kMeminfo[] = "MemTotal: 1000 kB\nMemFree: 500 kB\nBuffers: 0 kB\nCached: 70 kB\n";

// Stands in for the collector's pauses: a worker parks in wait() until the
// test ends the pause with tick() (as if its time ran out) or wake() (as if
// signalled, without a stop), or until the pause's stop flag is set.
class PauseStepper {
 public:
  // Remembers the generation current on entry, counts itself parked and wakes await_parked(). It
  // then polls every 5 ms until step() bumps the generation or the stop flag is set. The result is
  // what the collector's wait callback sees: 0 only after a wake, -1 after a tick or a stop.
  int wait(utility::ConditionSleep& pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned generation = generation_;
    ++parked_;
    changed_.notify_all();
    // The stop flag is not ours to be told about: look at it often.
    while (generation_ == generation && !pause.stop_flag)
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    // Checked before signalled_ so a stop reads as -1 even when it coincides with a wake step.
    if (pause.stop_flag) return -1;
    return signalled_ ? 0 : -1;
  }

  // Waits until `count` workers are parked since the last step.
  bool await_parked(int count) {
    // The predicate form sees a count reached before the call at once; returns false if fewer than
    // `count` workers park within kWaitMs.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                             [&] { return parked_ >= count; });
  }

  // Ends every current pause once all workers are parked.
  bool tick() { return step(false); }
  bool wake() { return step(true); }

 private:
  // Waits for all kWorkers first, so a worker arriving late cannot miss the generation change. It
  // then locks again, because await_parked released the mutex. It sets the kind of wake, resets
  // parked_ for the next await_parked and bumps generation_, which every parked wait() compares
  // against.
  bool step(bool signalled) {
    if (!await_parked(kWorkers)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = signalled;
    parked_ = 0;
    ++generation_;
    changed_.notify_all();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // A wait() leaves once this differs from the value it saw on entry, so a worker that parks after
  // a step waits for the next one.
  unsigned generation_ = 0;
  int parked_ = 0;  // since the last step
  // Kind of the last step, read by every worker leaving that step's pause.
  bool signalled_ = false;
};

// A body that fails to parse fails the current test with the text shown, but a value is still
// returned so the caller goes on to check its fields.
Json::Value parsed(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

class CollectorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CSendData::init(); }
  static void TearDownTestSuite() { CSendData::release(); }

  void SetUp() override {
    // Saves the process-wide sampling environment; TearDown restores it so later tests see the
    // original paths.
    saved_env_ = utility::sampling_env();
    utility::SamplingEnv& env = utility::sampling_env();
    // CPU and network samples come from captured fixtures, memory from kMeminfo, and mounts from a
    // generated mtab listing one ext4 device "fixdev" on the temporary mnt directory.
    env.proc_stat = std::string(SYSTEM_RAD_FIXTURES) + "/captured/stat";
    env.proc_net_dev = std::string(SYSTEM_RAD_FIXTURES) + "/captured/net_dev";
    dir_.write("proc/meminfo", kMeminfo);
    env.proc_meminfo = dir_.file("proc/meminfo");
    dir_.make_dirs("mnt");
    dir_.write("mtab", "fixdev " + dir_.file("mnt") + " ext4 rw 0 0\n");
    env.etc_mtab = dir_.file("mtab");
    // Sampling's one-second pause does nothing, so a sample is taken without real waiting.
    env.pause_one_second = [] {};

    // The service must be listening before its address is written into config.xml.
    ASSERT_TRUE(service_.start()) << service_.error();
    write_config(service_.address());
    // Every switch on; "gone" is enabled but not mounted.
    write_settings(true, true, true, true);
    // Empties the per-disk power settings held by the singleton, which otherwise carries them
    // between tests.
    CSystemResourceReserveSetting::get_instance()->set_disk_item_power_setting({});
    register_cloud_center();
    // The pause length is ignored, so a pause ends only by a step or by a stop.
    collector_.set_wait_for_tests(
        [this](utility::ConditionSleep& pause, long) { return stepper_.wait(pause); });
  }

  void TearDown() override {
    // Stops the workers before the cloud center they looked up is unregistered and the environment
    // is restored.
    collector_.stop();
    fwbase::IFWBase::instance()->global_env()->unregister_object(kObjCloudCenter);
    utility::sampling_env() = saved_env_;
  }

  // An empty address yields an empty monitor_data_service value, which the missing-address test
  // relies on.
  void write_config(const std::string& address) {
    dir_.write("config.xml",
               "<?xml version=\"1.0\"?>\n<Data>\n  <var name=\"monitor_data_service\" "
               "value=\"" +
                   address + "\"/>\n</Data>\n");
  }

  // Both disk entries share one switch; "fixdev" is mounted through the mtab written in SetUp and
  // "gone" is not. Re-initialising the config singleton makes the new file take effect at once.
  void write_settings(bool cpu, bool mem, bool net, bool disk) {
    dir_.write(kSettingsFile, settings_text(cpu, mem, net, {{"fixdev", disk}, {"gone", disk}}));
    CSystemRADConfig::instance()->init(nullptr);
  }

  static void register_cloud_center() {
    // The collector's start fails when no cloud center is registered under kObjCloudCenter.
    CFakeCloudCenter center(true, kMachineId);
    ASSERT_TRUE(ec::succeeded(
        fwbase::IFWBase::instance()->global_env()->register_object(kObjCloudCenter, &center)));
  }

  // The documents received so far, by ds_name, in arrival order.
  std::multimap<std::string, Json::Value> documents() {
    // A multimap keeps duplicates, so a second document for one resource shows up in count()
    // rather than replacing the first.
    std::multimap<std::string, Json::Value> found;
    for (const auto& request : service_.requests()) {
      EXPECT_EQ(request.path, "/update_data");
      Json::Value document = parsed(request.body);
      found.emplace(document["ds_name"].asString(), document);
    }
    return found;
  }

  static CSystemResourceReserveSetting* settings() {
    return CSystemResourceReserveSetting::get_instance();
  }

  test_support::TempDir dir_{true};
  test_support::TempDir service_dir_;
  // Members initialise in declaration order, so service_dir_ exists before the service is built on
  // its path.
  test_support::CTestDataService service_{service_dir_.path()};
  utility::SamplingEnv saved_env_;
  PauseStepper stepper_;
  // Declared last so it is destroyed first, before the stepper its pauses call and the service it
  // posts to.
  CResourceInfoCollector collector_;
};

// Three ticks end the three pauses of the first batch. Every worker then sends and parks in its
// second batch, hence four documents and two memory startup lines.
TEST_F(CollectorTest, EachResourceSendsBatchesOfThreeSamples) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(collector_.start(true));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stepper_.tick());
  // All four sent and parked again, in their second batch.
  ASSERT_TRUE(stepper_.await_parked(kWorkers));
  collector_.stop();
  std::string out = testing::internal::GetCapturedStdout();

  auto found = documents();
  ASSERT_EQ(found.size(), 4u);
  // ds_sub_name is null for cpu and mem, and the member names of "value" are the series, each
  // holding three samples.
  const struct {
    const char* ds_name;
    Json::Value sub_names;
    std::vector<std::string> series;
  } rows[] = {
      {"cpu", Json::Value(), {"cpu"}},
      {"mem", Json::Value(), {"mem"}},
      {"netio", parsed("[\"input\",\"output\"]"), {"input", "output"}},
      {"disk", parsed("[\"fixdev\"]"), {"fixdev"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ds_name);
    ASSERT_EQ(found.count(row.ds_name), 1u);
    const Json::Value& document = found.find(row.ds_name)->second;
    EXPECT_EQ(document["id"], Json::Value(kMachineId));
    EXPECT_GT(document["time_start"].asInt(), 0);
    EXPECT_EQ(document["ds_sub_name"], row.sub_names);
    // JsonCpp returns member names sorted, so each series list is written in that order.
    EXPECT_EQ(document["value"].getMemberNames(), row.series);
    for (const std::string& name : row.series) {
      SCOPED_TRACE(name);
      const Json::Value& values = document["value"][name];
      ASSERT_EQ(values.size(), 3u);
      for (const Json::Value& value : values) {
        if (name == "mem") {
          // Every memory sample reads the same kMeminfo, so all three values are the same
          // fraction.
          EXPECT_EQ(value.asDouble(), 0.43);  // a fraction
        } else if (name == "fixdev") {
          EXPECT_TRUE(value.asDouble() > 0 && value.asDouble() <= 100);  // a percentage
        }
      }
    }
  }
  // Each posted body is the document printed, posted raw.
  for (const auto& request : service_.requests())
    EXPECT_NE(out.find("--" + request.body + "--\n"), std::string::npos);
  // One line per memory batch begun: the sent one and the one in progress.
  std::size_t startups = 0;
  // Searching again from one past each hit counts every startup line once and ends at npos.
  for (std::size_t at = out.find("mem thread startup...\n"); at != std::string::npos;
       at = out.find("mem thread startup...\n", at + 1))
    ++startups;
  EXPECT_EQ(startups, 2u);
}

// With only the CPU switch on, the switch is turned off after the first sample; the next tick ends
// the batch and its single sample is still posted.
TEST_F(CollectorTest, BatchCutShortByItsSwitchIsSentWithWhatItHas) {
  write_settings(true, false, false, false);
  ASSERT_TRUE(collector_.start(true));
  ASSERT_TRUE(stepper_.await_parked(kWorkers));  // the first CPU sample taken
  settings()->set_cpu_reserve_power(false);
  ASSERT_TRUE(stepper_.tick());
  ASSERT_TRUE(stepper_.await_parked(kWorkers));
  auto found = documents();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->first, "cpu");
  EXPECT_EQ(found.begin()->second["value"]["cpu"].size(), 1u);
}

// With every switch off, four ticks produce no request; after memory is turned on, a full batch of
// three memory samples arrives.
TEST_F(CollectorTest, NothingIsSentWhileSwitchedOffAndASwitchTurnedOnIsNoticed) {
  write_settings(false, false, false, false);
  ASSERT_TRUE(collector_.start(true));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(stepper_.tick());
  ASSERT_TRUE(stepper_.await_parked(kWorkers));
  EXPECT_TRUE(service_.requests().empty());

  settings()->set_mem_reserve_power(true);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(stepper_.tick());  // one look, three samples
  ASSERT_TRUE(stepper_.await_parked(kWorkers));
  auto found = documents();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->first, "mem");
  EXPECT_EQ(found.begin()->second["value"]["mem"].size(), 3u);
}

// After one tick every batch holds two samples; stopping then posts none of them and leaves no
// worker thread.
TEST_F(CollectorTest, StopDuringAPauseSendsNothingMore) {
  ASSERT_TRUE(collector_.start(true));
  ASSERT_TRUE(stepper_.tick());
  ASSERT_TRUE(stepper_.await_parked(kWorkers));  // two samples of every batch taken
  collector_.stop();
  EXPECT_EQ(collector_.thr_count(), 0u);
  EXPECT_TRUE(service_.requests().empty());
}

// wake() ends the first pause as signalled with no stop; the CPU worker must carry on, so two more
// ticks still complete a three-sample batch.
TEST_F(CollectorTest, ASpuriousWakeUpKeepsTheWorkerServing) {
  write_settings(true, false, false, false);
  ASSERT_TRUE(collector_.start(true));
  ASSERT_TRUE(stepper_.wake());  // signalled, with no stop
  ASSERT_TRUE(stepper_.tick());
  ASSERT_TRUE(stepper_.tick());
  ASSERT_TRUE(stepper_.await_parked(kWorkers));
  auto found = documents();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->second["value"]["cpu"].size(), 3u);
}

// The hanging service holds the CPU document's request open. stop() has to end that transfer well
// within 10 s and leave no thread.
TEST_F(CollectorTest, StopEndsATransferToAServiceThatNeverAnswers) {
  write_settings(true, false, false, false);
  ASSERT_TRUE(service_.set_hang(true));
  ASSERT_TRUE(collector_.start(true));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stepper_.tick());
  ASSERT_TRUE(service_.await_requests(1, kWaitMs));  // the CPU worker waits for an answer
  Clock::time_point before = Clock::now();
  collector_.stop();
  // Far below the transfer's own time-out: the stop ended it.
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
  EXPECT_LT(took.count(), 10000) << "stop took " << took.count() << " ms";
  EXPECT_EQ(collector_.thr_count(), 0u);
}

TEST_F(CollectorTest, StartWithoutTheCloudCenterFailsWithNothingRunning) {
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjCloudCenter);
  EXPECT_FALSE(collector_.start(true));
  EXPECT_EQ(collector_.thr_count(), 0u);
}

// Trace logging is enabled only around start, and the saved mask is restored right after so later
// tests keep their level. With an empty address, start still succeeds but runs no worker and logs
// a line naming monitor_data_service. It also leaves the static server address empty.
TEST_F(CollectorTest, WithoutAServiceAddressNothingRunsAndOneLineSaysSo) {
  write_config("");
  unsigned saved_sign = fwbase::IRunLog::ms_type_sign;
  fwbase::IRunLog::ms_type_sign |= fwbase::IRunLog::kTrace;
  test_support::RunLogCapture log;
  bool started = collector_.start(true);
  fwbase::IRunLog::ms_type_sign = saved_sign;
  EXPECT_TRUE(started);
  EXPECT_EQ(collector_.thr_count(), 0u);
  EXPECT_TRUE(log.saw("monitor_data_service"));
  EXPECT_TRUE(CResourceInfoCollector::m_server_addr.empty());
  collector_.stop();
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
