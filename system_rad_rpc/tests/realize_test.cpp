// The resource monitoring interface in process: its method table, the
// settings round trip and the collector switches it keeps in step, live
// figures in their word order, and history replies under the reply limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/reply_size.h"
#include "frame/tests/RealizeFixture.h"
#include "system_rad/CSystemRadData.h"
#include "system_rad/SamplingEnv.h"
#include "system_rad_rpc/system_rad_rpc.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"

namespace {

using test_support::as_flag;
using test_support::as_text;
using test_support::as_u32;
using test_support::as_u64;
using test_support::ReadReply;

// The interface name that requests are addressed to, and that iatt() must report.
const char kIface[] = "ISystemResourcesAnomalyDetection";
// Relative to the temp install dir: SetUp creates its directory and start() copies the shipped
// file there, so reads and writes touch only that copy.
const char kSettings[] =
    "config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml";

// "obj.m.global.config" holding only the monitoring switch; clones share it.
class FakeGlobalConfig : public IObj_GlobalConfig {
 public:
  // Shared through shared_ptr so that every clone and the test see the same switch; writes_fail
  // makes set_monitor_power return false and leave power unchanged.
  struct State {
    bool power = true;
    bool writes_fail = false;
  };
  explicit FakeGlobalConfig(std::shared_ptr<State> state) : state_(std::move(state)) {}
  int version() const override { return 1; }
  // A clone is a new heap object over the same state, and release deletes it.
  IObject* clone() const override { return new FakeGlobalConfig(state_); }
  void release() override { delete this; }
  bool set_monitor_power(bool on) override {
    if (state_->writes_fail) return false;
    state_->power = on;
    return true;
  }
  bool get_monitor_power() override { return state_->power; }
  // The tests need only the monitoring switch, so each of the other accessors reports failure.
  bool set_apache_path(const std::string&) override { return false; }
  bool get_apache_path(std::string&) override { return false; }
  bool set_nginx_path(const std::string&) override { return false; }
  bool get_nginx_path(std::string&) override { return false; }
  bool set_tomcat_path(const std::string&) override { return false; }
  bool get_tomcat_path(std::string&) override { return false; }
  bool set_tomcat_kind(const int&) override { return false; }
  bool get_tomcat_kind(int&) override { return false; }

 private:
  std::shared_ptr<State> state_;
};

// The collector switches as the interface set them, one line per call.
class RecordedSwitches : public rpc::ReserveSwitches {
 public:
  // Each call appends one line such as "cpu off" or "disk /dev/sdb1 on", so a test can compare the
  // exact sequence of switch calls.
  void set_main_power(bool on) override { calls.push_back("main " + word(on)); }
  void set_cpu_power(bool on) override { calls.push_back("cpu " + word(on)); }
  void set_mem_power(bool on) override { calls.push_back("mem " + word(on)); }
  void set_netio_power(bool on) override { calls.push_back("netio " + word(on)); }
  void set_disk_item_power(const std::string& id, bool on) override {
    calls.push_back("disk " + id + " " + word(on));
  }
  std::vector<std::string> calls;

 private:
  static std::string word(bool on) { return on ? "on" : "off"; }
};

// The settings file of the distribution tree under AGENT_DIST_DIR, copied into each test's
// directory by start().
std::string shipped_settings() {
  return test_support::read_file(std::string(AGENT_DIST_DIR) + "/" + kSettings);
}

class RadRealizeTest : public test_support::RealizeFixture {
 protected:
  void SetUp() override {
    RealizeFixture::SetUp();
    dir_.make_dirs("config/system_resource_anomaly_detect");
    dir_.make_dirs("runlog");
    dir_.make_dirs("tmp");
    state_ = std::make_shared<FakeGlobalConfig::State>();
    FakeGlobalConfig config(state_);
    env()->register_object(kObjGlobalConfig, &config);
    // The recorder must be handed in before init, which is the point from which the interface uses
    // reserve_.
    realize_.implementation().set_reserve_for_tests(&switches_);
    // Engine and collector threads, if any, idle until stopped.
    auto idle = [](utility::ConditionSleep& sleeper, long) { return sleeper.sleep(3600); };
    // Both waits are replaced before start() calls init, so any thread that init starts already
    // uses the idle wait.
    realize_.implementation().engine_for_tests().set_wait_for_tests(idle);
    realize_.implementation().collector_for_tests().set_wait_for_tests(idle);
  }
  // The realization is released first, so engine and collector stop before the config entry and
  // the fixture go away.
  void TearDown() override {
    realize_.release();
    env()->unregister_object(kObjGlobalConfig);
    RealizeFixture::TearDown();
  }

  // start(false) leaves the settings file absent; init must still return kRadOk.
  void start(bool with_settings = true) {
    if (with_settings) dir_.write(kSettings, shipped_settings());
    ASSERT_EQ(ec::kRadOk, realize_.init(nullptr));
  }

  // Checks transport success separately from the method's own result code, which it returns; a
  // transport failure is recorded but reply.code is still returned.
  ec::EC run(const std::string& method, std::vector<rpc::IParams*> args, ReadReply& reply) {
    EXPECT_EQ(ec::kRpcOk, call(realize_, request(kIface, method, std::move(args)), reply));
    return reply.code;
  }

  // Fields in CpuAlarmConfig/MemAlarmConfig packing order: power, duration, max_used, then fixed
  // alarm_method, sampling and alarm intervals.
  rpc::IParams* usage_config(bool power, unsigned duration, unsigned max_used) {
    return record({flag(power), u32(duration), u32(max_used), u32(4), u32(15), u32(300)});
  }
  // DiskAlarmConfig order, so the id is field 1 and the threshold is field 2.
  rpc::IParams* disk_config(const std::string& id, bool power, unsigned threshold) {
    return record({flag(power), text(id), u32(threshold), u32(4), u32(60), u32(1800)});
  }

  test_support::TempDir dir_{true};
  std::shared_ptr<FakeGlobalConfig::State> state_;
  RecordedSwitches switches_;
  // Declared after switches_ and state_, so it is destroyed before them and never outlives the
  // recorder it points to.
  rpc::CIfaceRealize_ISystemResourcesAnomalyDetection realize_;
};

TEST_F(RadRealizeTest, PublishesItsEighteenMethodsInOrder) {
  start();
  EXPECT_EQ(kIface, realize_.iatt()->name);
  EXPECT_EQ("9d6691bf-b2f1-44a3-9b22-35234adc3e7a", realize_.iatt()->id);
  EXPECT_EQ("系统资源异常监控模块", realize_.iatt()->description);
  EXPECT_EQ("", realize_.iatt()->extra);

  const std::string cpu =
      "CpuAlarmConfig{power:bool,duration:u32,max_used:u32,alarm_method:u32,"
      "sampling_interval:u32,alarm_interval:u32}";
  // The memory record has the same fields as the CPU one: dropping "Cpu" (3 characters) and
  // prefixing "Mem" gives "MemAlarmConfig{power:bool,...}".
  const std::string mem = "Mem" + cpu.substr(3);
  const std::string net =
      "NetAlarmConfig{power:bool,duration:u32,up_threshold:u32,down_threshold:u32,"
      "alarm_method:u32,sampling_interval:u32,alarm_interval:u32}";
  const std::string disk =
      "DiskAlarmConfig{power:bool,id:string,threshold:u32,alarm_method:u32,"
      "sampling_interval:u32,alarm_interval:u32}";
  struct Row {
    const char* name;
    const char* description;
    std::string signature;
  };
  const std::vector<Row> expected = {
      {"set_system_monitor_power", "设置系统资源监控开关", "(bool)->()"},
      {"get_system_monitor_power", "获取系统资源监控开关", "()->(bool)"},
      {"get_cpu_conf_info", "查询CPU报警配置信息", "()->(" + cpu + ")"},
      {"get_mem_conf_info", "查询内存报警配置信息", "()->(" + mem + ")"},
      {"get_disk_conf_info", "查询磁盘报警配置信息", "()->([" + disk + "])"},
      {"get_net_conf_info", "查询网络报警配置信息", "()->(" + net + ")"},
      {"set_cpu_conf_info", "设置CPU报警配置信息", "(" + cpu + ")->()"},
      {"set_mem_conf_info", "设置内存报警配置信息", "(" + mem + ")->()"},
      {"set_disk_conf_info", "设置磁盘报警配置信息", "(" + disk + ")->()"},
      {"set_net_conf_info", "设置网络报警配置信息", "(" + net + ")->()"},
      {"get_cur_cpu_state", "获取当前cpu使用率", "()->(u32)"},
      {"get_cur_mem_state", "获取当前内存使用率", "()->(MemViewDataInfo{total:u64,free:u64})"},
      {"get_cur_net_state", "获取当前网络流量", "()->(NetViewDataInfo{up:u64,down:u64})"},
      {"get_cur_disk_state", "获取当前磁盘使用状态",
       "()->([DiskViewDataInfo{device:string,mount_point:string,fs_type:string,total:u64,"
       "free:u64}])"},
      {"get_history_cpu_info", "获取cpu历史数据",
       "()->([CpuHistoryDataInfo{timestamp:string,usage:u32}])"},
      {"get_history_mem_info", "获取内存历史数据",
       "()->([MemHistoryDataInfo{timestamp:string,total:u64,free:u64}])"},
      {"get_history_net_info", "获取网络历史数据",
       "()->([NetHistoryDataInfo{timestamp:string,up:u64,down:u64}])"},
      {"get_history_disk_info", "获取磁盘历史数据",
       "()->([DiskHistoryDataInfo{timestamp:string,device:string,total:u64,free:u64}])"},
  };
  auto table = rpc::CIfaceRealize_ISystemResourcesAnomalyDetection::methods();
  // Counts are compared first, so the index loop cannot read past expected.
  ASSERT_EQ(expected.size(), table.count);
  for (std::size_t i = 0; i < table.count; ++i) {
    EXPECT_STREQ(expected[i].name, table.entries[i].name) << i;
    EXPECT_STREQ(expected[i].description, table.entries[i].description) << i;
    EXPECT_EQ(expected[i].signature, table.entries[i].signature()) << i;
  }
}

TEST_F(RadRealizeTest, SettingsReadsFailWithoutTheirSection) {
  // No settings file at all: every section read fails.
  start(false);
  for (const char* method : {"get_cpu_conf_info", "get_mem_conf_info", "get_net_conf_info"}) {
    ReadReply reply;
    // With no file, each section read fails with kRadReadSetting and returns no result values.
    EXPECT_EQ(ec::kRadReadSetting, run(method, {}, reply)) << method;
    EXPECT_EQ(0u, reply.results()) << method;
  }
  // The shipped file has an empty <disk/>: no device, no answer.
  dir_.write(kSettings, shipped_settings());
  dir_.write("tmp/system_monitor.lock", "");  // makes the settings reload
  ReadReply disks;
  // The disk read fails while the CPU read from the same reloaded file succeeds, so the failure
  // comes from the empty disk section alone.
  EXPECT_EQ(ec::kRadReadSetting, run("get_disk_conf_info", {}, disks));
  ReadReply cpu;
  EXPECT_EQ(ec::kRadOk, run("get_cpu_conf_info", {}, cpu));
}

TEST_F(RadRealizeTest, WrittenSettingsComeBackAndSwitchTheCollector) {
  start();
  ReadReply set_cpu, set_mem, set_disk, got_cpu, got_disks;
  EXPECT_EQ(ec::kRadOk, run("set_cpu_conf_info", {usage_config(false, 30, 75)}, set_cpu));
  EXPECT_EQ(ec::kRadOk, run("set_mem_conf_info", {usage_config(true, 0, 1)}, set_mem));
  EXPECT_EQ(ec::kRadOk, run("set_disk_conf_info", {disk_config("/dev/sdb1", true, 85)}, set_disk));
  // The switches mirror each written power flag, in call order: false gives "cpu off", true gives
  // "mem on", and the disk call carries its id.
  EXPECT_EQ((std::vector<std::string>{"cpu off", "mem on", "disk /dev/sdb1 on"}), switches_.calls);

  ASSERT_EQ(ec::kRadOk, run("get_cpu_conf_info", {}, got_cpu));
  rpc::IParams* cpu = static_cast<rpc::IParams*>(got_cpu.result(0)->value());
  EXPECT_FALSE(as_flag(cpu->at(0)));
  EXPECT_EQ(30u, as_u32(cpu->at(1)));
  EXPECT_EQ(75u, as_u32(cpu->at(2)));
  // The value is also persisted to the settings copy, not only cached.
  EXPECT_NE(std::string::npos, dir_.read(kSettings).find("<max_used>75</max_used>"));

  ASSERT_EQ(ec::kRadOk, run("get_disk_conf_info", {}, got_disks));
  auto* devices = static_cast<std::vector<rpc::IParams*>*>(got_disks.result(0)->value());
  ASSERT_EQ(1u, devices->size());
  // at(1) is the id and at(2) the threshold, following DiskAlarmConfig's field order.
  EXPECT_EQ("/dev/sdb1", as_text((*devices)[0]->at(1)));
  EXPECT_EQ(85u, as_u32((*devices)[0]->at(2)));
}

TEST_F(RadRealizeTest, ARefusedDiskIdChangesNothing) {
  start();
  ReadReply good, quoted;
  ASSERT_EQ(ec::kRadOk, run("set_disk_conf_info", {disk_config("/dev/sda1", true, 90)}, good));
  const std::string before = dir_.read(kSettings);
  switches_.calls.clear();

  // An id containing quotes is refused with kRadWriteSetting.
  EXPECT_EQ(ec::kRadWriteSetting,
            run("set_disk_conf_info", {disk_config("/dev/sda1' or '1'='1", false, 10)}, quoted));
  // The refusal leaves no switch call and a byte-identical settings file.
  EXPECT_TRUE(switches_.calls.empty());
  EXPECT_EQ(before, dir_.read(kSettings));
}

TEST_F(RadRealizeTest, TheMonitoringSwitchFollowsOnlyAStoredWrite) {
  start();
  ReadReply off, shown;
  EXPECT_EQ(ec::kRadOk, run("set_system_monitor_power", {flag(false)}, off));
  // A successful write reaches the shared fake state and switches the collector's main power once.
  EXPECT_FALSE(state_->power);
  ASSERT_EQ(ec::kRadOk, run("get_system_monitor_power", {}, shown));
  EXPECT_FALSE(as_flag(shown.result(0)));
  EXPECT_EQ(std::vector<std::string>{"main off"}, switches_.calls);

  state_->writes_fail = true;
  ReadReply refused;
  // When the stored write fails, the code is kRadWriteSetting, power keeps its last stored value
  // and no second switch call is made.
  EXPECT_EQ(ec::kRadWriteSetting, run("set_system_monitor_power", {flag(true)}, refused));
  EXPECT_FALSE(state_->power);
  EXPECT_EQ(std::vector<std::string>{"main off"}, switches_.calls);
}

TEST_F(RadRealizeTest, MemoryAmountsTravelWithTheirHalvesExchanged) {
  // MemTotal 1048576 kB is 2^30 bytes and MemFree 4 kB is 4096 bytes; Buffers and Cached are zero,
  // so they cannot alter the free figure.
  dir_.write("meminfo",
             "MemTotal:        1048576 kB\nMemFree:            4 kB\nBuffers:            0 kB\n"
             "Cached:             0 kB\n");
  utility::SamplingEnv saved = utility::sampling_env();
  utility::sampling_env().proc_meminfo = dir_.file("meminfo");
  start();
  ReadReply reply;
  EXPECT_EQ(ec::kRadOk, run("get_cur_mem_state", {}, reply));
  // Restored before the ASSERT below, so a failing assertion cannot leave sampling redirected for
  // later tests.
  utility::sampling_env() = saved;
  ASSERT_EQ(1u, reply.results());
  rpc::IParams* info = static_cast<rpc::IParams*>(reply.result(0)->value());
  // Swapping 2^30 gives (2^30 << 32) | (2^30 >> 32) = 2^62 | 0 = 2^62.
  EXPECT_EQ(1ull << 62, as_u64(info->at(0)));  // 2^30 with its halves exchanged
  EXPECT_EQ(4096ull << 32, as_u64(info->at(1)));
  EXPECT_EQ(1ull << 30, rpc::swap_words(as_u64(info->at(0))));
}

class RadHistoryTest : public RadRealizeTest {
 protected:
  // Each history test starts the interface and opens the history store first.
  void SetUp() override {
    RadRealizeTest::SetUp();
    start();
    ASSERT_TRUE(CSystemRadData::instance()->init());
  }
};

TEST_F(RadHistoryTest, AnEmptyTableIsAnEmptyArray) {
  for (const char* method : {"get_history_cpu_info", "get_history_mem_info", "get_history_net_info",
                             "get_history_disk_info"}) {
    ReadReply reply;
    EXPECT_EQ(ec::kRadOk, run(method, {}, reply)) << method;
    ASSERT_EQ(1u, reply.results()) << method;
    // An empty table is answered with kRadOk and one empty array, not with an error.
    EXPECT_TRUE(static_cast<std::vector<rpc::IParams*>*>(reply.result(0)->value())->empty());
  }
}

TEST_F(RadHistoryTest, ALongHistoryAnswersTheNewestRowsThatFit) {
  const std::size_t kRows = 3000;
  for (std::size_t i = 0; i < kRows; ++i) {
    CSystemRadData::SystemRadDataDisk row;
    // Each timestamp carries its insertion index, so a reply row's position can be checked against
    // the index; devices cycle through seven names.
    row.timestamp = "2024-05-01 10:" + std::to_string(i);
    row.device = "/dev/sda" + std::to_string(i % 7);
    // The high half 5 makes the word exchange visible: an unswapped value would not equal 5 * 2^32
    // + i.
    row.total = (5ull << 32) + i;
    row.free = i;
    ASSERT_TRUE(CSystemRadData::instance()->insert(row));
  }
  test_support::RunLogCapture log;
  ReadReply reply;
  ASSERT_EQ(ec::kRadOk, run("get_history_disk_info", {}, reply));
  EXPECT_LE(reply.length, rpc::kMaxReplySize);

  auto* rows = static_cast<std::vector<rpc::IParams*>*>(reply.result(0)->value());
  ASSERT_FALSE(rows->empty());
  // Fewer rows than stored, so trimming actually happened.
  ASSERT_LT(rows->size(), kRows);
  // The newest rows, oldest of them first, the last one the newest stored.
  const std::size_t first = kRows - rows->size();
  for (std::size_t i = 0; i < rows->size(); ++i) {
    ASSERT_EQ("2024-05-01 10:" + std::to_string(first + i), as_text((*rows)[i]->at(0)));
    ASSERT_EQ((5ull << 32) + first + i, rpc::swap_words(as_u64((*rows)[i]->at(2))));
  }
  // Not one row fewer than fits: the next older row would cross the limit.
  std::string older_time = "2024-05-01 10:" + std::to_string(first - 1);
  std::string older_device = "/dev/sda" + std::to_string((first - 1) % 7);
  // The record points at the local strings; adding its packed size must pass the limit, proving
  // the cut kept every row that fits.
  rpc::DiskHistoryDataInfo older{&older_time, &older_device, 0, 0};
  EXPECT_GT(reply.length + rpc::packed_fields_size(older), rpc::kMaxReplySize);

  // Exactly one run-log note reports the rows that were left out.
  std::size_t notes = 0;
  for (const std::string& line : log.lines())
    if (line.find("历史数据超出应答长度上限") != std::string::npos) ++notes;
  EXPECT_EQ(1u, notes);
}

TEST(RadLifecycleTest, AFailedLookUpIsLoggedAndReleaseIsSafe) {
  test_support::TempDir dir(true);
  rpc::CRpcService service;
  fwbase::IGlobalEnv* env = fwbase::IFWBase::instance()->global_env();
  env->register_object("obj.fws.rpc", &service);
  RecordedSwitches switches;
  test_support::RunLogCapture log;
  {
    rpc::CIfaceRealize_ISystemResourcesAnomalyDetection realize;
    realize.implementation().set_reserve_for_tests(&switches);
    // With only the RPC service registered, the global config look-up fails and init returns
    // kFwNotFound.
    EXPECT_EQ(ec::kFwNotFound, realize.init(nullptr));
    realize.release();  // nothing was found, nothing is released
  }
  // The realization's scope has ended, so it is destroyed before the service entry is removed.
  env->unregister_object("obj.fws.rpc");
  EXPECT_TRUE(log.saw("从全局环境中取得Zelmor全局配置文件设置对象失败"));
}

}  // namespace
