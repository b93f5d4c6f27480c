// How the monitor command shows the agent's answers; the calls themselves
// are covered by the end-to-end tests.
#include "console/CMonitorPrinter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/CSignatureParser.h"

namespace console {
namespace {

// The single output type of `signature`.
TypeNode output_of(const std::string& signature) {
  Signature parsed;
  std::string error;
  EXPECT_TRUE(CSignatureParser::parse(signature, parsed, error)) << signature << ": " << error;
  EXPECT_EQ(1u, parsed.outputs.size()) << signature;
  return parsed.outputs.empty() ? TypeNode() : parsed.outputs[0];
}

Json::Value json(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string error;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &error)) << text << ": " << error;
  return value;
}

// Compact text, so that signed and unsigned numbers of one value compare equal.
std::string text_of(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::vector<Json::Value> elements(const std::string& array) {
  Json::Value value = json(array);
  return std::vector<Json::Value>(value.begin(), value.end());
}

TEST(CMonitorPrinterTest, PutsBackTheExchangedHalvesOfViewAndHistoryAmounts) {
  // 2 with its halves exchanged is 8 GiB (2 << 32); 4294967296 is 1.
  static const struct {
    const char* signature;
    const char* sent;
    const char* shown;
  } rows[] = {
      {"()->(MemViewDataInfo{total:u64,free:u64})", R"({"total":2,"free":4294967296})",
       R"({"free":1,"total":8589934592})"},
      {"()->(NetViewDataInfo{up:u64,down:u64})", R"({"up":0,"down":4294967297})",
       R"({"down":4294967297,"up":0})"},
      {"()->([DiskHistoryDataInfo{timestamp:string,device:string,total:u64,free:u64}])",
       R"([{"timestamp":"2024-05-01 10:00:00","device":"/dev/sda1","total":2,"free":1},)"
       R"({"timestamp":"2024-05-01 10:01:00","device":"/dev/sda1","total":3,"free":0}])",
       R"([{"device":"/dev/sda1","free":4294967296,"timestamp":"2024-05-01 10:00:00",)"
       R"("total":8589934592},{"device":"/dev/sda1","free":0,"timestamp":"2024-05-01 10:01:00",)"
       R"("total":12884901888}])"},
      // Only view and history records travel exchanged; other values stay.
      {"()->(u64)", "2", "2"},
      {"()->(Totals{total:u64})", R"({"total":2})", R"({"total":2})"},
  };
  for (const auto& row : rows) {
    Json::Value value = json(row.sent);
    CMonitorPrinter::put_back_amounts(output_of(row.signature), value);
    EXPECT_EQ(text_of(json(row.shown)), text_of(value)) << row.signature;
  }
}

TEST(CMonitorPrinterTest, TablesShowReadableUnits) {
  static const struct {
    const char* resource;
    const char* signature;
    const char* records;
    const char* table;
  } rows[] = {
      {"mem", "()->(MemViewDataInfo{total:u64,free:u64})",
       R"([{"total":8589934592,"free":536870912}])",
       "mem\n"
       "total     free\n"
       "8.00 GiB  512.0 MiB\n"},
      // Just below 1 GiB reads as 1.00 GiB, not as 1024.0 MiB.
      {"mem", "()->(MemViewDataInfo{total:u64,free:u64})",
       R"([{"total":1073741824,"free":1073741823},{"total":0,"free":1048575}])",
       "mem\n"
       "total     free\n"
       "1.00 GiB  1.00 GiB\n"
       "0.0 MiB   1.0 MiB\n"},
      {"net", "()->(NetHistoryDataInfo{timestamp:string,up:u64,down:u64})",
       R"([{"timestamp":"2024-05-01 10:00:00","up":1500000,"down":0}])",
       "net\n"
       "timestamp            up         down\n"
       "2024-05-01 10:00:00  1.50 MB/s  0.00 MB/s\n"},
      {"cpu", "()->(CpuHistoryDataInfo{timestamp:string,usage:u32})",
       R"([{"timestamp":"2024-05-01 10:00:00","usage":42},)"
       R"({"timestamp":"2024-05-01 10:01:00","usage":100}])",
       "cpu\n"
       "timestamp            usage\n"
       "2024-05-01 10:00:00  42%\n"
       "2024-05-01 10:01:00  100%\n"},
      {"disk",
       "()->(DiskAlarmConfig{power:bool,id:string,threshold:u32,alarm_method:u32,"
       "sampling_interval:u32,alarm_interval:u32})",
       R"([{"power":false,"id":"/dev/sda1","threshold":90,"alarm_method":4,)"
       R"("sampling_interval":60,"alarm_interval":1800},)"
       R"({"power":true,"id":"/dev/vdb","threshold":5,"alarm_method":7,)"
       R"("sampling_interval":1,"alarm_interval":0}])",
       "disk\n"
       "power  id         threshold  alarm_method  sampling_interval  alarm_interval\n"
       "off    /dev/sda1  90         4             60                 1800\n"
       "on     /dev/vdb   5          7             1                  0\n"},
  };
  for (const auto& row : rows) {
    std::ostringstream out;
    std::ostringstream err;
    CMonitorPrinter(out, err).records(row.resource, output_of(row.signature), elements(row.records),
                                      false);
    EXPECT_EQ(row.table, out.str()) << row.signature;
    EXPECT_EQ("", err.str());
  }
}

TEST(CMonitorPrinterTest, JsonLinesCarryExactAmountsLedByTheResource) {
  std::ostringstream out;
  std::ostringstream err;
  CMonitorPrinter(out, err).records(
      "disk",
      output_of("()->(DiskViewDataInfo{device:string,mount_point:string,fs_type:string,"
                "total:u64,free:u64})"),
      elements(R"([{"device":"/dev/sda1","mount_point":"/","fs_type":"ext4",)"
               R"("total":18446744073709551615,"free":0}])"),
      true);
  EXPECT_EQ(R"({"resource":"disk","device":"/dev/sda1","mount_point":"/","fs_type":"ext4",)"
            R"("total":18446744073709551615,"free":0})"
            "\n",
            out.str());
}

TEST(CMonitorPrinterTest, HistoryKeepsTheNewestRowsAndCountsWhatTheReplyHeld) {
  const char kRows[] = R"([{"timestamp":"t1","usage":1},{"timestamp":"t2","usage":2},)"
                       R"({"timestamp":"t3","usage":3}])";
  static const struct {
    std::size_t limit;
    bool json;
    const char* shown;
  } rows[] = {
      {2, false,
       "cpu\n"
       "timestamp  usage\n"
       "t2         2%\n"
       "t3         3%\n"
       "2 of 3 rows the agent's reply held\n"},
      {0, false,
       "cpu\n"
       "timestamp  usage\n"
       "t1         1%\n"
       "t2         2%\n"
       "t3         3%\n"
       "3 of 3 rows the agent's reply held\n"},
      {3, false,
       "cpu\n"
       "timestamp  usage\n"
       "t1         1%\n"
       "t2         2%\n"
       "t3         3%\n"
       "3 of 3 rows the agent's reply held\n"},
      {9, false,
       "cpu\n"
       "timestamp  usage\n"
       "t1         1%\n"
       "t2         2%\n"
       "t3         3%\n"
       "3 of 3 rows the agent's reply held\n"},
      {1, true,
       R"({"resource":"cpu","timestamp":"t3","usage":3})"
       "\n"},
  };
  const TypeNode type =
      output_of("()->([CpuHistoryDataInfo{timestamp:string,usage:u32}])").children.at(0);
  for (const auto& row : rows) {
    std::ostringstream out;
    std::ostringstream err;
    CMonitorPrinter(out, err).history("cpu", type, elements(kRows), row.limit, row.json);
    EXPECT_EQ(row.shown, out.str()) << "--limit " << row.limit << (row.json ? " --json" : "");
  }

  std::ostringstream out;
  std::ostringstream err;
  CMonitorPrinter(out, err).history("cpu", type, {}, 5, false);
  EXPECT_EQ("cpu\ntimestamp  usage\n0 of 0 rows the agent's reply held\n", out.str());
}

TEST(CMonitorPrinterTest, AFailureGoesToStderrWithItsMeaningAndExitsOne) {
  static const struct {
    const char* method;
    ec::EC code;
    const char* line;
  } rows[] = {
      {"set_mem_conf_info", 0x18100014,
       "agentctl: monitor: set_mem_conf_info failed: 0x18100014 (writing the setting failed)\n"},
      {"get_disk_conf_info", 0x18100015,
       "agentctl: monitor: get_disk_conf_info failed: 0x18100015 (reading the setting failed "
       "(no such section or device))\n"},
      {"get_history_cpu_info", 0x18100019,
       "agentctl: monitor: get_history_cpu_info failed: 0x18100019 (reading the history "
       "failed)\n"},
      {"get_history_net_info", ec::kRpcReplyTooLong,
       "agentctl: monitor: get_history_net_info failed: 0x840C000C (the reply was too long for "
       "the agent to send)\n"},
      {"get_cur_cpu_state", ec::kHostNoInterface,
       "agentctl: monitor: get_cur_cpu_state failed: 0x04020001 (the agent has no resource "
       "monitoring plug-in loaded)\n"},
      // A code without a known meaning is still shown.
      {"get_cur_mem_state", 0x1810FFFF,
       "agentctl: monitor: get_cur_mem_state failed: 0x1810FFFF\n"},
  };
  for (const auto& row : rows) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(1, CMonitorPrinter(out, err).failure(row.method, row.code)) << row.method;
    EXPECT_EQ(row.line, err.str());
    EXPECT_EQ("", out.str());
  }
}

}  // namespace
}  // namespace console
