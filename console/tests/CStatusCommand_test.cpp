// The status command's text form and what it does without reaching an
// agent; its conversation with a real host is covered by the end-to-end
// tests.
#include "console/CStatusCommand.h"

#include <gtest/gtest.h>

#include "console/tests/CommandOutcome.h"
#include "test_support/TempDir.h"

namespace console {
namespace {

TEST(CStatusCommandTest, TextFormLinesUpEveryPart) {
  const std::string json =
      R"({"install_dir":"/opt/a","socket":"/opt/a/tmp/agent.sock","plugins":[)"
      R"({"file":"libx_linux.so","loaded":true,"entries":[)"
      R"({"entry":"rpc_ireal_IX","init":"0x98FF0000"},)"
      R"({"entry":"cloud_center_reg","init":"0x84010000"}],"interfaces":["IX"]},)"
      R"({"file":"liby_linux.so","loaded":false,)"
      R"("error":"init of rpc_ireal_IY failed with code 0x04FF0001"}],)"
      R"("objects":["obj.fws.rpc","obj.m.cloud.center"],)"
      R"("cloud_center":{"machine_id":"机器-01","center":""}})";
  const std::string expected =
      "install dir:   /opt/a\n"
      "socket:        /opt/a/tmp/agent.sock\n"
      "plug-in:       libx_linux.so (loaded)\n"
      "  entry:       rpc_ireal_IX  init 0x98FF0000\n"
      "  entry:       cloud_center_reg  init 0x84010000\n"
      "  interface:   IX\n"
      "plug-in:       liby_linux.so (not loaded: init of rpc_ireal_IY failed with code "
      "0x04FF0001)\n"
      "object:        obj.fws.rpc\n"
      "object:        obj.m.cloud.center\n"
      "machine id:    机器-01\n"
      "center:        (not configured)\n";
  std::string text;
  ASSERT_TRUE(CStatusCommand::to_text(json, text));
  EXPECT_EQ(expected, text);

  // Without the cloud-center member there are no cloud-center lines.
  ASSERT_TRUE(CStatusCommand::to_text(
      R"({"install_dir":"/a","socket":"/s","plugins":[],"objects":[]})", text));
  EXPECT_EQ("install dir:   /a\nsocket:        /s\nplug-in:       (none)\n", text);
}

TEST(CStatusCommandTest, AnswersWithoutTheStatusShapeAreRefused) {
  const char* const malformed[] = {
      "",
      "[]",
      R"({"socket":"/s","plugins":[],"objects":[]})",
      R"({"install_dir":"/a","socket":"/s","plugins":{},"objects":[]})",
      R"({"install_dir":"/a","socket":"/s","plugins":[{"file":"x","loaded":"yes"}],)"
      R"("objects":[]})",
      R"({"install_dir":"/a","socket":"/s","plugins":[{"file":"x","loaded":false}],)"
      R"("objects":[]})",
      R"({"install_dir":"/a","socket":"/s","plugins":[{"file":"x","loaded":true,)"
      R"("entries":[{"entry":"e"}],"interfaces":[]}],"objects":[]})",
      R"({"install_dir":"/a","socket":"/s","plugins":[],"objects":[1]})",
      R"({"install_dir":"/a","socket":"/s","plugins":[],"objects":[],)"
      R"("cloud_center":{"center":""}})",
  };
  for (const char* json : malformed) {
    std::string text;
    EXPECT_FALSE(CStatusCommand::to_text(json, text)) << json;
  }
}

TEST(CStatusCommandTest, UpOnlyWhenEveryPluginLoadedAndEveryInitSucceeded) {
  const std::string head = R"({"install_dir":"/a","socket":"/s","objects":[],"plugins":[)";
  const std::string up = R"({"file":"x","loaded":true,"interfaces":[],"entries":[)"
                         R"({"entry":"a","init":"0x98FF0000"},{"entry":"b","init":"0x84010000"}]})";
  const struct {
    std::string plugins;
    bool up;
  } cases[] = {
      {"", true},
      {up, true},
      {up + "," + up, true},
      {R"({"file":"x","loaded":true,"interfaces":[],"entries":[]})", true},
      // A plug-in the host gave up on, after a working one.
      {up + R"(,{"file":"y","loaded":false,"error":"init of e failed"})", false},
      // Loaded, but one entry's init code is a failure (top bit clear).
      {R"({"file":"x","loaded":true,"interfaces":[],"entries":[)"
       R"({"entry":"a","init":"0x98FF0000"},{"entry":"b","init":"0x04FF0001"}]})",
       false},
      // Codes that are not the host's "0x" and eight hex digits.
      {R"({"file":"x","loaded":true,"interfaces":[],"entries":[{"entry":"a","init":"0x9"}]})",
       false},
      {R"({"file":"x","loaded":true,"interfaces":[],"entries":[{"entry":"a","init":"0x9Z000000"}]})",
       false},
      {R"({"file":"x","loaded":true,"interfaces":[],"entries":[{"entry":"a","init":"0x-1000000"}]})",
       false},
      {R"({"file":"x","loaded":true,"interfaces":[],"entries":[{"entry":"a","init":-1}]})", false},
      {R"({"file":"x","loaded":true,"interfaces":[]})", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(row.up, CStatusCommand::every_plugin_up(head + row.plugins + "]}")) << row.plugins;
  }
  EXPECT_FALSE(CStatusCommand::every_plugin_up(""));
  EXPECT_FALSE(CStatusCommand::every_plugin_up(R"({"plugins":{}})"));
}

TEST(CStatusCommandTest, HelpUsageErrorsAndAnUnreachableAgent) {
  test_support::TempDir dir;
  const std::string socket = dir.file("absent.sock");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_part;
    std::string err_part;
  } cases[] = {
      {{"--help"}, 0, "--text", ""},
      {{"--json"}, 2, "", "status takes only --text, not \"--json\""},
      {{"--text", "extra"}, 2, "", "not \"extra\""},
      {{"--text"}, 2, "", "cannot reach the agent at " + socket},
      {{}, 2, "", "cannot reach the agent at " + socket},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.args.empty() ? std::string("(none)") : row.args[0]);
    const CommandOutcome run = run_command<CStatusCommand>(socket, row.args);
    EXPECT_EQ(row.status, run.status);
    EXPECT_NE(std::string::npos, run.out.find(row.out_part)) << run.out;
    EXPECT_NE(std::string::npos, run.err.find(row.err_part)) << run.err;
    if (row.out_part.empty()) {
      EXPECT_EQ("", run.out);
    }
  }
}

}  // namespace
}  // namespace console
