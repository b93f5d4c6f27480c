// The engine's loop arithmetic and its texts, without threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system_rad/CSystemRADImpl.h"
#include "system_rad/EngineState.h"
#include "system_rad/IObj_LogProvide.h"

namespace {

using rad_engine::DiskState;
using rad_engine::Outcome;
using rad_engine::ResourceState;

// Rows show a 15 s interval due every third wake-up, 7 s every second, 5 s every one, and the
// default for 0 behaving like 15 s. judge() runs after each due tick, as the engine does, before
// the count for the next sample begins.
TEST(EngineState, SampleIsDueEveryIntervalCountedInWakeUps) {
  const struct {
    int sampling;
    std::vector<int> due;  // wake-ups (from 1) that sample
  } rows[] = {
      {15, {3, 6, 9}},
      {7, {2, 4, 6, 8}},
      {rad_engine::sampling_or_default(0), {3, 6, 9}},
      {5, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& row : rows) {
    ResourceState state;
    std::vector<int> due;
    for (int wake = 1; wake <= 9; ++wake) {
      if (!rad_engine::tick(state, row.sampling)) continue;
      due.push_back(wake);
      rad_engine::judge(state, false, 0, 300, false);
    }
    EXPECT_EQ(row.due, due) << "sampling " << row.sampling;
  }
  // alarm_or_default replaces 0 by 300 and passes any other value through.
  EXPECT_EQ(300, rad_engine::alarm_or_default(0));
  EXPECT_EQ(7, rad_engine::alarm_or_default(7));
}

// Which samples (from 1) of a run are reported and which raise an alarm.
struct Sampled {
  std::vector<int> reports;
  std::vector<int> alarms;
};

// Samples every `sampling` seconds; sample i is anomalous unless listed in
// `normal`.
Sampled run(int samples, int sampling, int duration, int alarm_interval, bool exact_zero,
            const std::vector<int>& normal = {}) {
  ResourceState state;
  Sampled result;
  // Spins on tick() until the sample is due, so each loop pass handles exactly one sample whatever
  // the interval; results hold 1-based sample indices.
  for (int i = 1; i <= samples; ++i) {
    while (!rad_engine::tick(state, sampling)) {
    }
    bool anomalous = true;
    // Stays true only if no entry of `normal` equals i.
    for (int n : normal) anomalous = anomalous && n != i;
    const Outcome outcome =
        rad_engine::judge(state, anomalous, duration, alarm_interval, exact_zero);
    if (outcome.report) result.reports.push_back(i);
    if (outcome.alarm) result.alarms.push_back(i);
  }
  return result;
}

TEST(EngineState, KeptSamplesAreWrittenOnceAMinute) {
  std::vector<long> due;
  // Due at wake-ups 12, 24 and 36 but not at 0.
  for (long wake = 0; wake <= 36; ++wake)
    if (rad_engine::flush_due(wake)) due.push_back(wake);
  EXPECT_EQ((std::vector<long>{12, 24, 36}), due);
}

TEST(EngineState, ReportsAfterDurationAndThrottlesAlarms) {
  const struct {
    const char* what;
    int samples, sampling, duration, alarm_interval;
    bool exact_zero;
    std::vector<int> normal;
    std::vector<int> reports;
    std::vector<int> alarms;
  } rows[] = {
      {"duration 0 reports the first anomalous sample", 2, 15, 0, 300, false, {1}, {2}, {2}},
      {"a lasting anomaly is reported every duration; alarms once the countdown ran to 0",
       16,
       15,
       30,
       30,
       false,
       {},
       {2, 4, 6, 8, 10, 12, 14, 16},
       {2, 8, 14}},
      {"cpu: countdown 100 - 15 * 7 < 0 alarms every eighth report",
       18,
       15,
       0,
       100,
       false,
       {},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {1, 9, 17}},
      {"network: the countdown never is exactly 0 again",
       18,
       15,
       0,
       100,
       true,
       {},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {1}},
      {"a normal sample restarts the alarm throttle", 4, 15, 0, 300, false, {3}, {1, 2, 4}, {1, 4}},
      {"a normal sample restarts the anomaly time", 5, 15, 30, 300, false, {2}, {4}, {4}},
  };
  // Trace of the cpu row: the alarm at sample 1 sets the countdown to 100, and each later report
  // takes 15 off. After sample 8 it stands at 100 - 105 = -5, so sample 9 alarms. With exact_zero
  // the same countdown jumps from 10 to -5 without hitting 0, so only sample 1 alarms. With
  // duration 30, a report comes every second sample, and countdown 30 reaches 0 at sample 6, so
  // sample 8 alarms.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Sampled got = run(row.samples, row.sampling, row.duration, row.alarm_interval,
                            row.exact_zero, row.normal);
    EXPECT_EQ(row.reports, got.reports);
    EXPECT_EQ(row.alarms, got.alarms);
  }
}

TEST(EngineState, DiskReportsEveryEighthJudgementAndAlarmsAtExactZero) {
  DiskState state;
  // An unwatched device's time still runs: once watched it is due at once.
  EXPECT_FALSE(rad_engine::tick_disk(state, false, 15));
  EXPECT_FALSE(rad_engine::tick_disk(state, false, 15));
  EXPECT_FALSE(rad_engine::tick_disk(state, false, 15));
  // The first watched tick is already due.
  EXPECT_TRUE(rad_engine::tick_disk(state, true, 15));
  std::vector<int> reports;
  std::vector<int> alarms;
  // Each judgement after the first waits for its own tick; anomalous judgements report on every
  // eighth one, 1, 9, 17 and 25.
  for (int judgement = 1; judgement <= 25; ++judgement) {
    if (judgement > 1) {
      while (!rad_engine::tick_disk(state, true, 15)) {
      }
    }
    const Outcome outcome = rad_engine::judge_disk(state, true, 300);
    if (outcome.report) reports.push_back(judgement);
    if (outcome.alarm) alarms.push_back(judgement);
    // A normal judgement in between changes neither count nor countdown.
    if (judgement == 5) {
      while (!rad_engine::tick_disk(state, true, 15)) {
      }
      // The extra normal judgement is not counted in the judgement numbers kept here.
      EXPECT_FALSE(rad_engine::judge_disk(state, false, 300).report);
    }
  }
  EXPECT_EQ((std::vector<int>{1, 9, 17, 25}), reports);
  // 300 - 15 per judgement after the first is exactly 0 after the 21st
  // (the normal one counts nothing down).
  EXPECT_EQ((std::vector<int>{1, 22}), alarms);
}

// The rows pin k_log_content's number formats. CPU and memory values are cut to whole percent
// (87.9 gives 87, 75.99 gives 75). Rates are divided by 1048576 to two decimals (1572864 gives
// 1.50). Disk fractions are multiplied by 100 to six significant digits without trailing zeros
// (0.123456789 gives 12.3457, 0.5 gives 50). Types 2 and 9 give an empty text.
TEST(EngineTexts, AlarmTextOfEveryLogType) {
  const struct {
    int type;
    const char* name;
    double value;
    const char* text;
  } rows[] = {
      {3, "", 87.9, "CPU使用率出现异常，当前使用率:87%"},
      // Beyond the range of int (a wrapped counter): held to it, never undefined.
      {3, "", 1e30, "CPU使用率出现异常，当前使用率:2147483647%"},
      {4, "", 75.99, "内存使用率出现异常，当前使用率:75%"},
      {5, "", 1572864, "网络上行(上传)流量出现异常，异常值为:1.50MB/秒"},
      {6, "", 1000, "网络下行(下载)流量出现异常，异常值为:0.00MB/秒"},
      {7, "/dev/sda1", 0.123456789, "磁盘设备 /dev/sda1 使用率出现异常,使用率已达:12.3457%"},
      {7, "/dev/sdb", 0.5, "磁盘设备 /dev/sdb 使用率出现异常,使用率已达:50%"},
      {8, "", 42, "交换分区使用率出现异常,异常值为:42%"},
      {9, "", 42, ""},
      {2, "", 42, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, CSystemRADImpl::k_log_content(row.name, row.value, row.type))
        << "type " << row.type << " value " << row.value;
  }
}

// Rows sharing a text show that categories 0, 10 and 20 ignore the subtype. Neighbours of known
// subtypes, such as 30/16, 30/21 and 50/117, and the unknown category 40 pin the fallback text.
TEST(EngineTexts, DisplayNames) {
  const struct {
    int category;
    int subtype;
    const char* text;
  } rows[] = {
      {0, 99, "访问控制"},        {10, 0, "自身操作日志"},  {20, -1, "登录防护"},
      {30, 0, "CC攻击"},          {30, 17, "CC攻击"},       {30, 18, "CC攻击"},
      {30, 16, "未定义此类型"},   {30, 14, "Web安全沙箱"},  {30, 20, "HTTP请求防护"},
      {30, 21, "未定义此类型"},   {50, 0, "未定义此类型"},  {50, 3, "暗链黑链"},
      {50, 104, "运行状态"},      {50, 115, "运行状态"},    {50, 116, "文件权限"},
      {50, 117, "未定义此类型"},  {60, 3, "CPU监控"},       {60, 5, "网络流量监控"},
      {60, 6, "网络流量监控"},    {60, 7, "磁盘监控"},      {60, 8, "交换分区监控"},
      {60, 10, "Tomcat站点监控"}, {60, 11, "未定义此类型"}, {40, 3, "未定义此类型"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, IObj_LogProvide::get_log_dispaly_type(row.category, row.subtype))
        << row.category << "/" << row.subtype;
  }
}

}  // namespace
