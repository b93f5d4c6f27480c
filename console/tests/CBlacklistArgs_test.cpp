/*
 * Table-driven tests of CBlacklistArgs::parse: each row gives a command line and the verb, method,
 * scope or error text it should produce, and each failure names its row by the joined words. They
 * check how commands map onto interface methods, how ranges and --timeout in both spellings are
 * read, which lines are refused with which message, and that post refuses exactly the ranges add
 * refuses, with the same message.
 */
#include "console/CBlacklistArgs.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// Each word is followed by a space; this is only for failure messages.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

TEST(CBlacklistArgsTest, MapsCommandsOntoMethods) {
  static const struct {
    std::vector<std::string> args;
    CBlacklistArgs::Verb verb;
    // Post and help rows expect an empty method.
    const char* method;
  } rows[] = {
      {{"filter", "on"}, CBlacklistArgs::kFilter, "start_ip_filter"},
      {{"filter", "off"}, CBlacklistArgs::kFilter, "stop_ip_filter"},
      {{"persis", "on"}, CBlacklistArgs::kPersis, "start_ip_persis_blacklist"},
      {{"persis", "off"}, CBlacklistArgs::kPersis, "stop_ip_persis_blacklist"},
      {{"list"}, CBlacklistArgs::kList, "query_ip_blacklist"},
      {{"list", "--temp"}, CBlacklistArgs::kList, "query_ip_temp_blacklist"},
      {{"list", "--persis"}, CBlacklistArgs::kList, "query_ip_persis_blacklist"},
      {{"clear"}, CBlacklistArgs::kClear, "clear_ip_blacklist"},
      {{"clear", "--temp"}, CBlacklistArgs::kClear, "clear_ip_temp_blacklist"},
      {{"clear", "--persis"}, CBlacklistArgs::kClear, "clear_ip_persis_blacklist"},
      {{"add", "10.0.0.1"}, CBlacklistArgs::kAdd, "add_ip_scope_into_blacklist"},
      {{"del", "10.0.0.1"}, CBlacklistArgs::kDel, "del_ip_scope_into_blacklist"},
      {{"post", "10.0.0.1"}, CBlacklistArgs::kPost, ""},
      {{"--help"}, CBlacklistArgs::kHelp, ""},
      {{"add", "-h"}, CBlacklistArgs::kHelp, ""},
  };
  for (const auto& row : rows) {
    CBlacklistArgs::Action action;
    std::string error;
    // ASSERT ends the test at the first unparsed row, since the later checks read the action.
    ASSERT_TRUE(CBlacklistArgs::parse(row.args, action, error)) << joined(row.args) << error;
    EXPECT_EQ(row.verb, action.verb) << joined(row.args);
    EXPECT_EQ(row.method, action.method) << joined(row.args);
  }
}

TEST(CBlacklistArgsTest, ReadsTheRangeAndTimeOut) {
  static const struct {
    std::vector<std::string> args;
    rpc::IpScope scope;
  } rows[] = {
      {{"add", "10.0.0.1-10.0.0.255", "--timeout", "300"}, {0x0A000001, 0x0A0000FF, 300}},
      {{"add", "--timeout=4294967295", "10.0.0.1"}, {0x0A000001, 0x0A000001, 4294967295u}},
      {{"add", "1.2.3.4-1.2.3.4"}, {0x01020304, 0x01020304, 0}},
      {{"post", "10.1.1.1-10.1.1.9"}, {0x0A010101, 0x0A010109, 0}},
      {{"post", "10.1.1.1", "--timeout", "60"}, {0x0A010101, 0x0A010101, 60}},
      {{"del", "10.0.0.1-10.0.0.255"}, {0x0A000001, 0x0A0000FF, 0}},
  };
  for (const auto& row : rows) {
    CBlacklistArgs::Action action;
    std::string error;
    ASSERT_TRUE(CBlacklistArgs::parse(row.args, action, error)) << joined(row.args) << error;
    // Each of these rows must carry a scope, post included.
    EXPECT_TRUE(action.has_scope);
    EXPECT_EQ(row.scope.start_ip, action.scope.start_ip) << joined(row.args);
    EXPECT_EQ(row.scope.end_ip, action.scope.end_ip) << joined(row.args);
    EXPECT_EQ(row.scope.time_out, action.scope.time_out) << joined(row.args);
  }
}

TEST(CBlacklistArgsTest, RefusesBadCommandLines) {
  static const struct {
    std::vector<std::string> args;
    // A fragment: a row passes when the error contains it anywhere.
    const char* error;
  } errors[] = {
      {{}, "needs a command"},
      {{"ban", "10.0.0.1"}, "unknown blacklist command \"ban\""},
      {{"add"}, "needs a range"},
      {{"add", "10.0.0.1", "10.0.0.2"}, "takes one range"},
      {{"add", "10.0.0.9-10.0.0.1"}, "ends below its start"},
      {{"add", "10.0.0.300"}, "not an IPv4 address"},
      {{"add", "10.0.0.1", "--timeout"}, "needs a number of seconds"},
      {{"add", "10.0.0.1", "--timeout", "0"}, "not \"0\""},
      {{"add", "10.0.0.1", "--timeout", "4294967296"}, "not \"4294967296\""},
      {{"add", "10.0.0.1", "--timeout", "-5"}, "not \"-5\""},
      {{"add", "10.0.0.1", "--timeout=12s"}, "not \"12s\""},
      {{"add", "10.0.0.1", "--timeout", "5", "--timeout", "6"}, "given twice"},
      {{"add", "10.0.0.1", "--temp"}, "does not take \"--temp\""},
      {{"del", "10.0.0.1", "--timeout", "5"}, "does not take \"--timeout\""},
      {{"list", "--temp", "--persis"}, "at most one"},
      {{"list", "--all"}, "not \"--all\""},
      {{"clear", "10.0.0.1"}, "not \"10.0.0.1\""},
      {{"filter"}, "exactly one of on and off"},
      {{"filter", "yes"}, "exactly one of on and off"},
      {{"persis", "on", "off"}, "exactly one of on and off"},
  };
  for (const auto& row : errors) {
    CBlacklistArgs::Action action;
    std::string error;
    EXPECT_FALSE(CBlacklistArgs::parse(row.args, action, error)) << joined(row.args);
    // Matched with find, so messages may carry more context around the fragment.
    EXPECT_NE(std::string::npos, error.find(row.error)) << joined(row.args) << ": " << error;
  }
}

TEST(CBlacklistArgsTest, PostRefusesExactlyTheRangesAddRefusesWithTheSameMessage) {
  static const struct {
    const char* range;
    bool refused;
  } rows[] = {
      {"0.0.0.0-255.255.255.255", true},
      {"0.0.0.0", false},
      {"0.0.0.0-0.255.255.255", false},
      {"240.0.0.0-255.255.255.255", false},
      {"255.255.255.255", false},
      {"0.0.0.0-255.255.255.254", false},
      {"0.0.0.1-255.255.255.255", false},
  };
  for (const auto& row : rows) {
    // Each range is tried with no timeout and with one, so the option does not change the outcome.
    for (const char* timeout : {"", "--timeout=60"}) {
      std::vector<std::string> add = {"add", row.range};
      std::vector<std::string> post = {"post", row.range};
      // The empty string stands for "no timeout option".
      if (*timeout != '\0') {
        add.push_back(timeout);
        post.push_back(timeout);
      }
      // One action is shared by both parses; only their results and errors are compared.
      CBlacklistArgs::Action action;
      std::string add_error;
      std::string post_error;
      EXPECT_EQ(!row.refused, CBlacklistArgs::parse(add, action, add_error)) << joined(add);
      EXPECT_EQ(!row.refused, CBlacklistArgs::parse(post, action, post_error)) << joined(post);
      // Compared for every row, accepted ones included.
      EXPECT_EQ(add_error, post_error) << row.range;
      if (row.refused) {
        // For the refused range the whole message is fixed, word for word.
        EXPECT_EQ("the packet filter refuses range \"" + std::string(row.range) +
                      "\": it would block the whole address space",
                  post_error);
      }
    }
  }
}

}  // namespace
}  // namespace console
