// The console's shared request path (CMethodCaller) against a real
// agent_host that has loaded the test plug-in: every record of every reply
// reaches the caller, and failure codes come back to it unreported.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/CConsole.h"
#include "console/CMethodCaller.h"
#include "platform/base/CRpcService.h"
#include "test_support/CHostProcess.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/SharedHost.h"

namespace {

using console::CMethodCaller;

// Drives CMethodCaller against a single agent_host shared by the whole suite and started with the
// test_iface plug-in. SetUpTestSuite creates the SharedHost once, TearDownTestSuite deletes it,
// and each SetUp fails its test if the host did not start. caller() builds a CMethodCaller over
// the fixture's rpc service and error stream and opens it on the host's socket. invoke then fills
// a result list and a failure code, and anything the caller reports lands in err_, which each test
// checks.
class MethodCallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new SharedHost("test_iface"); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ("", shared_->start_error()); }

  // A caller of `iface` connected to the host.
  std::unique_ptr<CMethodCaller> caller(const std::string& iface = "ITestIface") {
    std::unique_ptr<CMethodCaller> made(
        new CMethodCaller(*service_.factory(), err_, iface, "test_iface"));
    EXPECT_EQ(console::CConsole::kExitOk, made->open(shared_->host().socket_path())) << err_.str();
    return made;
  }

  rpc::CRpcService service_;
  std::ostringstream err_;

  static SharedHost* shared_;
};

SharedHost* MethodCallerTest::shared_ = nullptr;

TEST_F(MethodCallerTest, AnArrayHoldsTheRecordsOfEveryReplyInOrder) {
  static const struct {
    unsigned int count;
    unsigned int every;  // records per intermediate reply; 0 sends none
  } rows[] = {{250, 100}, {101, 100}, {100, 100}, {5, 2}, {3, 0}, {0, 0}};
  std::unique_ptr<CMethodCaller> test_iface = caller();
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.count) + " records, every " + std::to_string(row.every));
    std::vector<CMethodCaller::Result> results;
    // failure starts non-zero, so the check below proves that invoke clears it on success.
    ec::EC failure = 1;
    ASSERT_EQ(0,
              test_iface->invoke("stream_records", {Json::Value(row.count), Json::Value(row.every)},
                                 results, failure))
        << err_.str();
    EXPECT_EQ(0u, failure);
    // However many replies arrive, the caller must yield a single result holding all of their
    // records.
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(console::TypeNode::kArray, results[0].type.kind);
    const Json::Value& records = results[0].value;
    ASSERT_TRUE(records.isArray());
    ASSERT_EQ(row.count, records.size());
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
      // Each record's id must equal its position, so a record lost, duplicated or reordered
      // between replies shows up here.
      EXPECT_EQ(i, records[i]["id"].asUInt());
      EXPECT_EQ("record-" + std::to_string(i), records[i]["name"].asString());
    }
  }
  // The success path must write nothing to the error stream.
  EXPECT_EQ("", err_.str());
}

TEST_F(MethodCallerTest, FailureCodesComeBackUnreported) {
  static const struct {
    const char* method;
    unsigned int argument;
    ec::EC code;
  } rows[] = {
      {"fail_with", 0x183C0007u, 0x183C0007u},
      {"fail_records", 0x18200003u, 0x18200003u},
      // Bit 31 is set, yet no reply was made: a failure, not an empty success.
      {"big_reply", 70000u, ec::kRpcReplyTooLong},
  };
  std::unique_ptr<CMethodCaller> test_iface = caller();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    std::vector<CMethodCaller::Result> results;
    // failure starts at 0, so the expected code can only have come from invoke.
    ec::EC failure = 0;
    // invoke returns kExitFailed yet writes nothing to err_, leaving the reporting of the code to
    // its own caller.
    EXPECT_EQ(console::CConsole::kExitFailed,
              test_iface->invoke(row.method, {Json::Value(row.argument)}, results, failure));
    EXPECT_EQ(row.code, failure);
    // A failed call hands back no partial results, even after records were streamed.
    EXPECT_TRUE(results.empty());
  }
  EXPECT_EQ("", err_.str());
}

TEST_F(MethodCallerTest, AMissingInterfaceOrMethodOrArgumentIsReported) {
  static const struct {
    const char* iface;
    const char* method;
    std::vector<Json::Value> inputs;
    const char* message;
  } rows[] = {
      {"IAbsentIface",
       "anything",
       {},
       "agentctl: the agent has no IAbsentIface interface; is the test_iface plug-in loaded?\n"},
      {"ITestIface", "absent", {}, "agentctl: the agent's ITestIface has no method absent\n"},
      {"ITestIface",
       "echo_u32",
       {},
       "agentctl: the agent's ITestIface.echo_u32 has the signature (u32)->(u32), which this "
       "console does not expect\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    // err_ is shared by every row, so it is cleared to compare each row's message on its own.
    err_.str("");
    // A new caller is made per row because the interface differs between rows.
    std::unique_ptr<CMethodCaller> made = caller(row.iface);
    std::vector<CMethodCaller::Result> results;
    // failure starts at 1 and must end at 0: these problems come back only as messages on err_,
    // never as failure codes.
    ec::EC failure = 1;
    EXPECT_EQ(console::CConsole::kExitFailed,
              made->invoke(row.method, row.inputs, results, failure));
    EXPECT_EQ(0u, failure);
    // The whole message is compared, including the agentctl prefix and the closing newline.
    EXPECT_EQ(row.message, err_.str());
  }
}

}  // namespace
