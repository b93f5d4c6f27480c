// The cloud-center plug-in in a real agent_host: agentctl status shows its
// object with the machine id it made, and the id stays across restarts. The
// host runs in namespaces of its own with a private /etc, so the id it
// writes never reaches the machine.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support/CHostProcess.h"
#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/ParsedJson.h"

namespace {

using test_support::CProgram;

// Starts agent_host with only the cloud_center plug-in, a config.xml that names kCenter as the
// center, and /etc replaced by an overlay kept under a temporary directory, then reads agentctl
// status before and after a restart. SetUp builds the install tree and the namespaces, start
// launches the host, status runs agentctl on the host's socket and parses its JSON, and stored_id
// reads what the host wrote under its private /etc. The id that status shows must match that file
// and must survive the restart.
const char kCenter[] = "127.0.0.1:9";

class CloudCenterHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Namespaces that cannot be made skip the test rather than fail it, and why carries the reason
    // into the skip message.
    if (!test_support::CHostProcess::namespaces_available(why)) GTEST_SKIP() << why;
    // The center written here is what the test later expects back as status's cloud_center.center.
    install_.write("config.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
                   "  <var name=\"cloud_center\" value=\"" +
                       std::string(kCenter) +
                       "\"/>\n  <var name=\"version\" value=\"1.0.0\"/>\n</Data>\n");
    etc_.make_dirs("overlay");
    host_.use_private_namespaces(install_.path());
    // A fatal failure in SetUp keeps the test body from running, so no host is started without its
    // private /etc.
    ASSERT_TRUE(host_.use_private_etc(etc_.file("overlay"))) << host_.error();
  }

  void start() {
    // start returns void because ASSERT_TRUE only works in void functions; on failure the host log
    // is shown with the error.
    ASSERT_TRUE(host_.start(std::string(AGENT_BIN_DIR) + "/agent_host", install_.path(),
                            AGENT_LIB_DIR, "cloud_center"))
        << host_.error() << "\n"
        << host_.log_text();
  }

  Json::Value status() {
    CProgram::Outcome run = CProgram::run(
        {std::string(AGENT_BIN_DIR) + "/agentctl", "--socket", host_.socket_path(), "status"},
        install_.path());
    // EXPECT rather than ASSERT because this function returns a value; the output is still parsed
    // so later checks can report what came back.
    EXPECT_EQ(0, run.status) << run.err;
    return parsed(run.out);
  }

  std::string stored_id() const {
    // Reads from the overlay's upper directory, where the host's write to
    // /etc/.markmid/markmid.conf lands instead of the machine's /etc.
    return test_support::read_file(etc_.file("overlay/upper/.markmid/markmid.conf"));
  }

  test_support::TempDir install_;
  test_support::TempDir etc_;
  // Declared after install_, so install_ is constructed first and its file path exists when host_
  // is built.
  test_support::CHostProcess host_{install_.file("host.log")};
};

TEST_F(CloudCenterHostTest, StatusShowsTheObjectWithTheMachineIdItKeepsAcrossRestarts) {
  start();
  Json::Value first = status();
  // Only one plug-in is named at start, so it is the first and only entry.
  const Json::Value& plugin = first["plugins"][0];
  EXPECT_EQ("libcloud_center_linux.so", plugin["file"].asString());
  EXPECT_TRUE(plugin["loaded"].asBool()) << plugin["error"].asString();
  EXPECT_EQ("cloud_center_reg", plugin["entries"][0]["entry"].asString());
  EXPECT_EQ("0x84010000", plugin["entries"][0]["init"].asString());
  bool listed = false;
  for (const Json::Value& name : first["objects"])
    listed |= name.asString() == "obj.m.cloud.center";
  EXPECT_TRUE(listed);

  const std::string id = first["cloud_center"]["machine_id"].asString();
  // The id must be exactly 32 lowercase hexadecimal characters; uppercase letters or separators
  // fail the next check.
  EXPECT_EQ(32u, id.size());
  EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef"));
  // Ties the id in status to the one on disk, so it was stored rather than only held in memory.
  EXPECT_EQ(stored_id(), id);
  EXPECT_EQ(kCenter, first["cloud_center"]["center"].asString());
  EXPECT_TRUE(install_.exists("runlog/cloud_center.log"));
  EXPECT_EQ(0, host_.stop());

  // The second start reuses the same install tree and overlay, so the stored id must be read back
  // and not made anew.
  start();
  EXPECT_EQ(id, status()["cloud_center"]["machine_id"].asString());
  EXPECT_EQ(0, host_.stop());
}

}  // namespace
