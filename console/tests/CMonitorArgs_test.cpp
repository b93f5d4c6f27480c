/*
 * Tests CMonitorArgs::parse, which turns the words after the monitor command into an Action. The
 * Action holds a verb, a json flag, a power state, a resource, a disk id, a map of config fields
 * and a history limit. Each accepted row states every Action field, so fields a form does not set
 * are checked to stay at their starting values. The refusal rows check that the message names the
 * bad word, option or value.
 */
#include "console/CMonitorArgs.h"

#include <gtest/gtest.h>

namespace console {
namespace {

using Fields = std::map<std::string, unsigned int>;

// Labels a failing row; each word is followed by a space.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

TEST(CMonitorArgsTest, ReadsEveryAcceptedForm) {
  // --json is taken anywhere: before the verb, between config and get, or at the end. -h or --help
  // gives kHelp wherever it appears, even after "config set disk", which alone is refused for
  // lacking --id.
  static const struct {
    std::vector<std::string> args;
    CMonitorArgs::Verb verb;
    bool json;
    // on is set only by "power on|off" (kPowerSet). config set's --power goes into fields instead,
    // as 1 or 0.
    bool on;
    const char* resource;
    // --id goes here, not into fields. A disk set with only --id leaves fields empty.
    const char* disk_id;
    // Option names become keys with dashes turned into underscores (--max-used into max_used).
    // Values accept leading zeros (0000000020 gives 20) and go up to 4294967295.
    Fields fields;
    // Stays 0 when history has no --limit, a value that --limit itself refuses.
    std::size_t limit;
  } rows[] = {
      {{}, CMonitorArgs::kHelp, false, false, "", "", {}, 0},
      {{"--help"}, CMonitorArgs::kHelp, false, false, "", "", {}, 0},
      {{"config", "set", "disk", "-h"}, CMonitorArgs::kHelp, false, false, "", "", {}, 0},
      {{"power"}, CMonitorArgs::kPowerShow, false, false, "", "", {}, 0},
      {{"power", "--json"}, CMonitorArgs::kPowerShow, true, false, "", "", {}, 0},
      {{"power", "on"}, CMonitorArgs::kPowerSet, false, true, "", "", {}, 0},
      {{"--json", "power", "off"}, CMonitorArgs::kPowerSet, true, false, "", "", {}, 0},
      {{"config", "get", "cpu"}, CMonitorArgs::kConfigGet, false, false, "cpu", "", {}, 0},
      {{"config", "get", "mem"}, CMonitorArgs::kConfigGet, false, false, "mem", "", {}, 0},
      {{"config", "--json", "get", "net"}, CMonitorArgs::kConfigGet, true, false, "net", "", {}, 0},
      {{"config", "get", "disk", "--json"},
       CMonitorArgs::kConfigGet,
       true,
       false,
       "disk",
       "",
       {},
       0},
      {{"config", "set", "cpu", "--power", "off", "--duration", "120", "--max-used", "85",
        "--alarm-method", "7", "--sampling-interval", "5", "--alarm-interval", "0"},
       CMonitorArgs::kConfigSet,
       false,
       false,
       "cpu",
       "",
       {{"power", 0},
        {"duration", 120},
        {"max_used", 85},
        {"alarm_method", 7},
        {"sampling_interval", 5},
        {"alarm_interval", 0}},
       0},
      {{"config", "set", "mem", "--max-used", "4294967295", "--json", "--power", "on"},
       CMonitorArgs::kConfigSet,
       true,
       false,
       "mem",
       "",
       {{"max_used", 4294967295u}, {"power", 1}},
       0},
      {{"config", "set", "net", "--up-threshold", "10", "--down-threshold", "0000000020",
        "--duration", "30"},
       CMonitorArgs::kConfigSet,
       false,
       false,
       "net",
       "",
       {{"up_threshold", 10}, {"down_threshold", 20}, {"duration", 30}},
       0},
      {{"config", "set", "disk", "--threshold", "90", "--id", "/dev/sda1", "--alarm-method", "4",
        "--sampling-interval", "60", "--alarm-interval", "1800", "--power", "on"},
       CMonitorArgs::kConfigSet,
       false,
       false,
       "disk",
       "/dev/sda1",
       {{"threshold", 90},
        {"alarm_method", 4},
        {"sampling_interval", 60},
        {"alarm_interval", 1800},
        {"power", 1}},
       0},
      {{"config", "set", "disk", "--id", "/dev/sdb"},
       CMonitorArgs::kConfigSet,
       false,
       false,
       "disk",
       "/dev/sdb",
       {},
       0},
      {{"now"}, CMonitorArgs::kNow, false, false, "", "", {}, 0},
      {{"now", "--json"}, CMonitorArgs::kNow, true, false, "", "", {}, 0},
      {{"history", "cpu"}, CMonitorArgs::kHistory, false, false, "cpu", "", {}, 0},
      {{"history", "mem", "--limit", "10"},
       CMonitorArgs::kHistory,
       false,
       false,
       "mem",
       "",
       {},
       10},
      {{"history", "net", "--json", "--limit", "1"},
       CMonitorArgs::kHistory,
       true,
       false,
       "net",
       "",
       {},
       1},
      {{"history", "disk", "--limit", "4294967295"},
       CMonitorArgs::kHistory,
       false,
       false,
       "disk",
       "",
       {},
       4294967295u},
  };
  for (const auto& row : rows) {
    CMonitorArgs::Action action;
    std::string error;
    ASSERT_TRUE(CMonitorArgs::parse(row.args, action, error)) << joined(row.args) << error;
    EXPECT_EQ(row.verb, action.verb) << joined(row.args);
    EXPECT_EQ(row.json, action.json) << joined(row.args);
    EXPECT_EQ(row.on, action.on) << joined(row.args);
    EXPECT_EQ(row.resource, action.resource) << joined(row.args);
    EXPECT_EQ(row.disk_id, action.disk_id) << joined(row.args);
    EXPECT_EQ(row.fields, action.fields) << joined(row.args);
    EXPECT_EQ(row.limit, action.limit) << joined(row.args);
  }
}

TEST(CMonitorArgsTest, RefusesBadCommandLinesNamingTheProblem) {
  // Each resource has its own options. cpu and mem take --max-used, net takes --up-threshold and
  // --down-threshold, and disk takes --threshold and --id. --duration is refused for disk only.
  // Config values allow 0 but no sign, suffix or empty text. --power takes only the words on and
  // off. A history --limit must be 1 to 4294967295, and any other history option, --id included,
  // gets the same message. In "--json cpu" the flag is skipped, and cpu is then refused as a verb.
  static const struct {
    std::vector<std::string> args;
    const char* error;
  } errors[] = {
      {{"status"}, "unknown monitor command \"status\""},
      {{"--json", "cpu"}, "unknown monitor command \"cpu\""},
      {{"power", "maybe"}, "power takes on, off or nothing"},
      {{"power", "on", "off"}, "power takes on, off or nothing"},
      {{"now", "cpu"}, "now takes no arguments"},
      {{"history"}, "history needs cpu, mem, net or disk"},
      {{"history", "gpu"}, "history needs cpu, mem, net or disk"},
      {{"history", "cpu", "--limit"}, "history takes only --limit N, N from 1 to 4294967295"},
      {{"history", "cpu", "--limit", "0"}, "history takes only --limit N"},
      {{"history", "cpu", "--limit", "-1"}, "history takes only --limit N"},
      {{"history", "cpu", "--limit", "4294967296"}, "history takes only --limit N"},
      {{"history", "cpu", "--limit", "ten"}, "history takes only --limit N"},
      {{"history", "cpu", "--last", "5"}, "history takes only --limit N"},
      {{"history", "disk", "--id", "/dev/sda1"}, "history takes only --limit N"},
      {{"config"}, "config needs get or set and cpu, mem, net or disk"},
      {{"config", "show", "cpu"}, "config needs get or set"},
      {{"config", "get", "gpu"}, "config needs get or set and cpu, mem, net or disk"},
      {{"config", "set"}, "config needs get or set and cpu, mem, net or disk"},
      {{"config", "get", "cpu", "--duration", "5"}, "config get takes no options"},
      {{"config", "set", "cpu", "--bogus", "5"}, "config set cpu has no option --bogus"},
      {{"config", "set", "cpu", "--up-threshold", "5"},
       "config set cpu has no option --up-threshold"},
      {{"config", "set", "mem", "--threshold", "90"}, "config set mem has no option --threshold"},
      {{"config", "set", "net", "--max-used", "50"}, "config set net has no option --max-used"},
      {{"config", "set", "disk", "--id", "/dev/sda1", "--duration", "5"},
       "config set disk has no option --duration"},
      {{"config", "set", "cpu", "--id", "/dev/sda1"}, "config set cpu has no option --id"},
      // An option the resource lacks is named as such even without a value.
      {{"config", "set", "cpu", "--up-threshold"}, "config set cpu has no option --up-threshold"},
      {{"config", "set", "mem", "--bogus"}, "config set mem has no option --bogus"},
      {{"config", "set", "cpu", "--duration"}, "--duration needs a value"},
      {{"config", "set", "disk", "--id"}, "--id needs a value"},
      {{"config", "set", "cpu", "--duration", "ten"},
       "--duration takes a number from 0 to 4294967295, not \"ten\""},
      {{"config", "set", "cpu", "--max-used", "4294967296"}, "not \"4294967296\""},
      {{"config", "set", "net", "--up-threshold", "99999999999"}, "not \"99999999999\""},
      {{"config", "set", "mem", "--duration", "-1"}, "not \"-1\""},
      {{"config", "set", "mem", "--duration", "+1"}, "not \"+1\""},
      {{"config", "set", "mem", "--duration", "12s"}, "not \"12s\""},
      {{"config", "set", "mem", "--duration", ""}, "not \"\""},
      {{"config", "set", "cpu", "--power", "yes"}, "--power takes on or off"},
      {{"config", "set", "cpu", "--power", "1"}, "--power takes on or off"},
      {{"config", "set", "disk", "--threshold", "90"}, "config set disk needs --id DEVICE"},
      {{"config", "set", "disk"}, "config set disk needs --id DEVICE"},
  };
  for (const auto& row : errors) {
    CMonitorArgs::Action action;
    std::string error;
    EXPECT_FALSE(CMonitorArgs::parse(row.args, action, error)) << joined(row.args);
    // Only a substring is matched, so the longer messages can be checked by their distinctive part
    // alone.
    EXPECT_NE(std::string::npos, error.find(row.error)) << joined(row.args) << ": " << error;
  }
}

}  // namespace
}  // namespace console
