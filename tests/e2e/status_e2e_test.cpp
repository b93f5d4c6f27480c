// agentctl status against a real agent_host that tried a working plug-in, a
// plug-in whose init fails and one that registers a cloud-center object.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "test_support/CHostProcess.h"
#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/ParsedJson.h"
#include "tests/e2e/SharedHost.h"

namespace {

using test_support::CProgram;

// Starts one agent_host for the whole suite with three plug-ins: test_iface, broken_test and
// cloud_test, plus a config.xml naming kCenter as the cloud center. SetUpTestSuite creates the
// SharedHost, and its callback writes the config into the host's install directory. The agentctl
// helper runs against that host's socket from the same directory, so status reports this directory
// as install_dir. One test reads the JSON form of status and the other the text form, and both
// expect the same plug-ins, objects and cloud-center values.
const char kMachineId[] = "FIXTURE-0123456789ABCDEF";  // what the cloud fixture answers
const char kCenter[] = "center.example.com:8443";

class StatusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ =
        new SharedHost("test_iface,broken_test,cloud_test", [](const test_support::TempDir& dir) {
          dir.write("config.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
                    "  <var name=\"cloud_center\" value=\"" +
                        std::string(kCenter) + "\"/>\n</Data>\n");
        });
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  // start_error is empty only if the shared host came up; otherwise every test fails here, rather
  // than the suite setup.
  void SetUp() override { ASSERT_EQ("", shared_->start_error()); }

  static CProgram::Outcome agentctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(AGENT_BIN_DIR) + "/agentctl", "--socket",
                                     shared_->host().socket_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Runs from the shared install directory, which the JSON test expects back as install_dir.
    return CProgram::run(argv, shared_->dir().path());
  }

  static SharedHost* shared_;
};

SharedHost* StatusTest::shared_ = nullptr;

// The broken plug-in makes both forms exit 1, with the whole status still
// printed and nothing on the error stream: the exit status is for monitoring
// scripts, the output for the person who reads why.
TEST_F(StatusTest, JsonNamesEveryPluginTheObjectsAndTheCloudCenter) {
  CProgram::Outcome run = agentctl({"status"});
  ASSERT_EQ(1, run.status) << run.err;
  EXPECT_EQ("", run.err);
  // The output must end in a newline, and its first newline must be that last character, so the
  // whole JSON sits on a single line.
  ASSERT_EQ('\n', run.out.back());
  EXPECT_EQ(run.out.size() - 1, run.out.find('\n')) << "one line";
  // Members in their documented order.
  const char* const keys[] = {
      "\"install_dir\":", "\"socket\":", "\"plugins\":", "\"objects\":", "\"cloud_center\":"};
  // at holds the previous key's position, so each key must be found at or after the one before;
  // with keys at 1, 40 and 70 the order passes, while 40 before 1 would fail.
  std::string::size_type at = 0;
  for (const char* key : keys) {
    std::string::size_type found = run.out.find(key);
    ASSERT_NE(std::string::npos, found) << key;
    EXPECT_LE(at, found) << key;
    at = found;
  }

  Json::Value status = parsed(run.out);
  EXPECT_EQ(shared_->dir().path(), status["install_dir"].asString());
  EXPECT_EQ(shared_->host().socket_path(), status["socket"].asString());
  const Json::Value& plugins = status["plugins"];
  // The three plug-ins must be listed in the order they were named when the suite's host was
  // created.
  ASSERT_EQ(3u, plugins.size()) << run.out;
  EXPECT_EQ("libtest_iface_linux.so", plugins[0]["file"].asString());
  EXPECT_TRUE(plugins[0]["loaded"].asBool());
  ASSERT_EQ(1u, plugins[0]["entries"].size());
  EXPECT_EQ("rpc_ireal_ITestIface", plugins[0]["entries"][0]["entry"].asString());
  EXPECT_EQ("0x98FF0000", plugins[0]["entries"][0]["init"].asString());
  EXPECT_EQ("ITestIface", plugins[0]["interfaces"][0].asString());

  EXPECT_EQ("libbroken_test_linux.so", plugins[1]["file"].asString());
  EXPECT_FALSE(plugins[1]["loaded"].asBool());
  EXPECT_EQ("init of rpc_ireal_IFixture failed with code 0x04FF0001",
            plugins[1]["error"].asString());
  // A plug-in that failed to load has no entries member at all, not an empty one.
  EXPECT_FALSE(plugins[1].isMember("entries"));

  EXPECT_EQ("libcloud_test_linux.so", plugins[2]["file"].asString());
  EXPECT_TRUE(plugins[2]["loaded"].asBool());
  std::vector<std::string> entries;
  for (const Json::Value& entry : plugins[2]["entries"]) {
    entries.push_back(entry["entry"].asString() + "=" + entry["init"].asString());
  }
  // Sorted because the order of cloud_test's two entries is not checked.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(
      (std::vector<std::string>{"cloud_center_reg=0x84010000", "rpc_ireal_IFixture=0x84FF0000"}),
      entries);

  std::vector<std::string> objects;
  for (const Json::Value& name : status["objects"]) objects.push_back(name.asString());
  // The object list is compared whole and in this order, so an extra or missing object fails.
  EXPECT_EQ((std::vector<std::string>{"obj.fws.rpc", "obj.m.cloud.center", "obj.m.global.config",
                                      "obj.m.log.out", "obj.m.show.warning.window"}),
            objects);
  EXPECT_EQ(kMachineId, status["cloud_center"]["machine_id"].asString());
  EXPECT_EQ(kCenter, status["cloud_center"]["center"].asString());
}

TEST_F(StatusTest, TextFormShowsTheSameForAPerson) {
  CProgram::Outcome run = agentctl({"status", "--text"});
  ASSERT_EQ(1, run.status) << run.err;
  EXPECT_EQ("", run.err);
  // Adjacent literals join, so each element is one block that must appear unbroken in the output;
  // the third block spans all three plug-ins, and the fourth runs from cloud_test's interface into
  // the first two objects.
  const std::string lines[] = {
      "install dir:   " + shared_->dir().path() + "\n",
      "socket:        " + shared_->host().socket_path() + "\n",
      "plug-in:       libtest_iface_linux.so (loaded)\n"
      "  entry:       rpc_ireal_ITestIface  init 0x98FF0000\n"
      "  interface:   ITestIface\n"
      "plug-in:       libbroken_test_linux.so (not loaded: init of rpc_ireal_IFixture failed "
      "with code 0x04FF0001)\n"
      "plug-in:       libcloud_test_linux.so (loaded)\n",
      "  interface:   ICloudTest\n"
      "object:        obj.fws.rpc\n"
      "object:        obj.m.cloud.center\n",
      "machine id:    " + std::string(kMachineId) + "\n" + "center:        " + kCenter + "\n",
  };
  for (const std::string& line : lines) {
    // Each block is found on its own, so the order between blocks is not checked.
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\nin:\n" << run.out;
  }
}

}  // namespace
