// agentctl monitor driving a real agent_host that has loaded the resource
// monitoring plug-in, on a copy of the shipped install tree. The host runs
// in namespaces of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system_rad_rpc/RadRecords.h"
#include "test_support/CHostProcess.h"
#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/ParsedJson.h"
#include "tests/e2e/SharedHost.h"

namespace {

using test_support::CProgram;

// MemTotal of /proc/meminfo in bytes, as this kernel reports it.
unsigned long long mem_total_bytes() {
  // Copies the shipped install tree into a temporary directory, runs agent_host with the
  // system_rad plug-in in namespaces of its own, and drives it through agentctl. SetUp starts the
  // host and TearDown stops it, so each test gets a fresh host on a fresh copy; start_host is also
  // called inside a test to check what survives a restart. The agentctl helper puts the agentctl
  // path, install dir and socket ahead of each argument list, and monitor_ok also adds the monitor
  // word and expects exit 0. mem_total_bytes gives the reference memory total the tests compare
  // against.
  std::ifstream in("/proc/meminfo");
  std::string word;
  unsigned long long kb = 0;
  // Scans word by word until the MemTotal label is followed by a number; if the label is never
  // found, kb stays 0.
  while (in >> word)
    if (word == "MemTotal:" && in >> kb) break;
  // The kernel reports the amount in kB, so a line "MemTotal: 16384 kB" gives 16384 * 1024 =
  // 16777216 bytes.
  return kb * 1024;
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test_support::CHostProcess::namespaces_available(why)) GTEST_SKIP() << why;
    // The temporary directory is made only after the namespace check, so a skipped test creates
    // nothing.
    dir_.reset(new test_support::TempDir());
    install_ = dir_->file("install");
    // A fresh copy per test keeps settings written by one test, such as power off or max-used 77,
    // from reaching the next.
    std::filesystem::copy(AGENT_DIST_DIR, install_, std::filesystem::copy_options::recursive);
    host_.reset(new test_support::CHostProcess(dir_->file("host.log")));
    host_->use_private_namespaces(install_);
    start_host();
  }
  void TearDown() override {
    // host_ is null when SetUp skipped, and pid is not positive when no host is running, so only a
    // started host is stopped.
    if (host_ && host_->pid() > 0) {
      EXPECT_EQ(0, host_->stop()) << host_->log_text();
    }
  }

  void start_host() {
    ASSERT_TRUE(host_->start(std::string(AGENT_BIN_DIR) + "/agent_host", install_, AGENT_LIB_DIR,
                             "system_rad"))
        << host_->error() << "\n"
        << host_->log_text();
  }

  CProgram::Outcome agentctl(std::vector<std::string> args) {
    // The global options go in front, so the caller's subcommand and its options follow them.
    args.insert(args.begin(), {std::string(AGENT_BIN_DIR) + "/agentctl", "--install-dir", install_,
                               "--socket", host_->socket_path()});
    return CProgram::run(args, dir_->path(), "");
  }

  // Runs `monitor ARGS`, expecting success.
  std::string monitor_ok(std::vector<std::string> args) {
    args.insert(args.begin(), "monitor");
    CProgram::Outcome run = agentctl(args);
    // args[1] names the monitor subcommand, because args[0] is now the word monitor.
    EXPECT_EQ(0, run.status) << args[1] << ": " << run.err;
    return run.out;
  }

  std::unique_ptr<test_support::TempDir> dir_;
  std::unique_ptr<test_support::CHostProcess> host_;
  std::string install_;
};

TEST_F(MonitorTest, MemoryTravelsExchangedAndIsShownTrue) {
  const unsigned long long total = mem_total_bytes();
  // A total of zero would mean MemTotal was not found, which would make every later comparison
  // meaningless.
  ASSERT_NE(0u, total);
  CProgram::Outcome raw =
      agentctl({"call", "ISystemResourcesAnomalyDetection", "get_cur_mem_state"});
  ASSERT_EQ(0, raw.status) << raw.err;
  // The raw call prints the amount as it travels, so it must contain the total as rpc::swap_words
  // rearranges it, while monitor below must show the plain total.
  EXPECT_NE(std::string::npos, raw.out.find(std::to_string(rpc::swap_words(total)))) << raw.out;

  bool shown = false;
  for (const std::string& line : lines_of(monitor_ok({"now", "--json"}))) {
    Json::Value row = parsed(line);
    // Only the mem row is checked; rows for other resources are passed over.
    if (row["resource"].asString() != "mem") continue;
    EXPECT_EQ(total, row["total"].asUInt64());
    // Free memory can vary from run to run, but it must never exceed the total.
    EXPECT_LE(row["free"].asUInt64(), total);
    shown = true;
  }
  EXPECT_TRUE(shown);
}

TEST_F(MonitorTest, TheSwitchOutlivesARestart) {
  // Power is switched off before the stop, so reading false after the restart shows that the
  // switch was stored, not just held by the running host.
  EXPECT_EQ("resource monitoring is off\n", monitor_ok({"power", "off"}));
  ASSERT_EQ(0, host_->stop());
  start_host();
  EXPECT_EQ("{\"power\":false}\n", monitor_ok({"power", "--json"}));
}

TEST_F(MonitorTest, SettingsWrittenAreReadBackWithOnlyTheGivenChanges) {
  monitor_ok({"config", "set", "mem", "--max-used", "77", "--power", "off"});
  Json::Value mem = parsed(monitor_ok({"config", "get", "mem", "--json"}));
  EXPECT_FALSE(mem["power"].asBool());
  EXPECT_EQ(77u, mem["max_used"].asUInt());
  // Duration was not given to set, so it keeps its shipped value of 60 while the given fields
  // change.
  EXPECT_EQ(60u, mem["duration"].asUInt());  // as shipped

  // The shipped settings have no disk yet: the first one is set without a
  // word of complaint, and the settings written are shown.
  CProgram::Outcome first =
      agentctl({"monitor", "config", "set", "disk", "--id", "/dev/test1", "--threshold", "70"});
  EXPECT_EQ(0, first.status);
  EXPECT_EQ("", first.err);
  // The set command echoes the settings it wrote, so its output names the new disk id.
  EXPECT_NE(std::string::npos, first.out.find("/dev/test1")) << first.out;
  Json::Value disk = parsed(monitor_ok({"config", "get", "disk", "--json"}));
  EXPECT_EQ("/dev/test1", disk["id"].asString());
  EXPECT_EQ(70u, disk["threshold"].asUInt());
  // Power was not given for the new disk, and it reads back as on.
  EXPECT_TRUE(disk["power"].asBool());

  CProgram::Outcome quoted =
      agentctl({"monitor", "config", "set", "disk", "--id", "/dev/a'b", "--threshold", "1"});
  // An id containing a single quote is refused with exit 1, and the agent's code appears in the
  // error text.
  EXPECT_EQ(1, quoted.status);
  EXPECT_NE(std::string::npos, quoted.err.find("0x18100014")) << quoted.err;
}

TEST_F(MonitorTest, AnAnomalyReachesTheLogs) {
  // A max-used of 1 with a duration of 0 makes nearly any memory use count as an anomaly at the
  // next sample.
  monitor_ok({"config", "set", "mem", "--power", "on", "--max-used", "1", "--duration", "0",
              "--sampling-interval", "5"});
  Json::Value record;
  // Polls agentctl logs up to 300 times with a 100 ms pause between misses, stopping as soon as a
  // record is found.
  for (int i = 0; i < 300 && record.isNull(); ++i) {  // about 30 s at most
    CProgram::Outcome logs = agentctl({"logs"});
    for (const std::string& line : lines_of(logs.out))
      if (parsed(line)["log_type"].asInt() == 4) record = parsed(line);
    if (record.isNull()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(record.isNull()) << host_->log_text();
  // The record's limit must be the max-used value of 1 set above.
  EXPECT_EQ(1, record["limit"].asInt());
  // The record's text, stored in GBK, is listed in UTF-8.
  EXPECT_EQ(0u, record["content"].asString().find("内存使用率出现异常，当前使用率:"))
      << record["content"].asString();
  // The content must end with a percent sign after the usage figure.
  EXPECT_EQ('%', record["content"].asString().back());

  // The samples behind it are in the history at once, in true amounts.
  std::vector<std::string> rows = lines_of(monitor_ok({"history", "mem", "--json"}));
  ASSERT_FALSE(rows.empty());
  // The newest history row must carry the true MemTotal in bytes, not the word-swapped form seen
  // in the raw call.
  EXPECT_EQ(mem_total_bytes(), parsed(rows.back())["total"].asUInt64()) << rows.back();
}

}  // namespace
