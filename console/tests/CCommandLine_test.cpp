/*
 * Checks CCommandLine::parse on argument vectors given without the program name, plus a default
 * install directory. It checks which leading options it reads, how the command and its words land
 * in Options, how the socket path is derived from the install directory, and how the logs limit is
 * read. It also checks which inputs are refused, and with which message. One case also checks that
 * usage() lists the web command.
 */
#include "console/CCommandLine.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace console {
namespace {

// Default install directory passed to every parse. An expected socket is a directory plus
// tmp/agent.sock, so /opt/agent gives /opt/agent/tmp/agent.sock.
const char kDefaultDir[] = "/opt/agent";

TEST(CCommandLineTest, ReadsCommandsAndSocket) {
  CCommandLine::Options options;
  std::string error;
  // No --socket was given, so the socket comes from the default directory.
  ASSERT_TRUE(CCommandLine::parse({"list"}, kDefaultDir, options, error));
  EXPECT_EQ("list", options.command);
  EXPECT_EQ("/opt/agent/tmp/agent.sock", options.socket);

  // Options are read only before the command. The first --socket sets the socket, while the second
  // --socket and the -1 after call stay as call's arguments. The same Options object is reused for
  // all three parses, so each check looks only at fields that parse sets.
  ASSERT_TRUE(CCommandLine::parse({"--socket", "/s", "call", "I", "m", "--socket", "-1"},
                                  kDefaultDir, options, error));
  EXPECT_EQ("/s", options.socket);
  EXPECT_EQ((std::vector<std::string>{"I", "m", "--socket", "-1"}), options.args);

  // Parse succeeds here although the words name no command, whereas an empty vector fails with "no
  // command". The --socket=PATH form works like the two-word form.
  ASSERT_TRUE(CCommandLine::parse({"--socket=/t", "--help"}, kDefaultDir, options, error));
  EXPECT_TRUE(options.help);
  EXPECT_EQ("/t", options.socket);
}

TEST(CCommandLineTest, InstallDirectoryGivesTheDatabaseAndTheDefaultSocket) {
  // A trailing slash stays in install_dir (/x/ stays /x/) but is not doubled in the derived socket
  // (/x/tmp/agent.sock). An explicit --socket wins whether it comes before or after --install-dir.
  static const struct {
    std::vector<std::string> argv;
    const char* install_dir;
    const char* socket;
  } rows[] = {
      {{"logs"}, kDefaultDir, "/opt/agent/tmp/agent.sock"},
      {{"--install-dir", "/x/", "list"}, "/x/", "/x/tmp/agent.sock"},
      {{"--install-dir=/x", "logs"}, "/x", "/x/tmp/agent.sock"},
      {{"--socket", "/s", "--install-dir", "/x", "list"}, "/x", "/s"},
      {{"--install-dir", "/x", "--socket=/s", "list"}, "/x", "/s"},
  };
  for (const auto& row : rows) {
    CCommandLine::Options options;
    std::string error;
    ASSERT_TRUE(CCommandLine::parse(row.argv, kDefaultDir, options, error)) << error;
    EXPECT_EQ(row.install_dir, options.install_dir);
    EXPECT_EQ(row.socket, options.socket);
  }
}

TEST(CCommandLineTest, ReadsTheLogsLimit) {
  // An overflowing limit saturates instead of being refused: the 23-digit value in the last row
  // reads as size_t's maximum. Leading zeros are decimal (007 gives 7), and a repeated --limit
  // keeps the last value (5 then 2 gives 2).
  const std::size_t kMax = std::numeric_limits<std::size_t>::max();
  static const struct {
    std::vector<std::string> argv;
    std::size_t limit;
  } rows[] = {
      {{"logs"}, CCommandLine::kDefaultLimit},
      {{"logs", "--limit", "1"}, 1},
      {{"logs", "--limit=007"}, 7},
      {{"logs", "--limit", "5", "--limit", "2"}, 2},
      {{"logs", "--limit", "99999999999999999999999"}, kMax},
  };
  for (const auto& row : rows) {
    CCommandLine::Options options;
    std::string error;
    ASSERT_TRUE(CCommandLine::parse(row.argv, kDefaultDir, options, error)) << error;
    EXPECT_EQ("logs", options.command);
    EXPECT_EQ(row.limit, options.limit);
  }
}

TEST(CCommandLineTest, WebHandsItsWordsOverAndTheUsageListsIt) {
  CCommandLine::Options options;
  std::string error;
  // Every word after web, even --json, which looks like an option, is handed over unchanged as
  // args.
  ASSERT_TRUE(CCommandLine::parse({"--socket", "/s", "web", "vhosts", "apache", "--json"},
                                  kDefaultDir, options, error))
      << error;
  EXPECT_EQ("web", options.command);
  EXPECT_EQ((std::vector<std::string>{"vhosts", "apache", "--json"}), options.args);

  const std::string usage = CCommandLine::usage(kDefaultDir);
  EXPECT_NE(std::string::npos, usage.find("[--socket PATH] web COMMAND")) << usage;
  EXPECT_NE(std::string::npos, usage.find("(see agentctl web --help)")) << usage;
}

// In the "--install-dir logs" row the option takes logs as its directory, which leaves no command.
// --limit refuses zero, signs, trailing text and a leading space, and quotes the rejected text.
TEST(CCommandLineTest, RefusesBadCommandLines) {
  static const struct {
    std::vector<std::string> argv;
    const char* error;
  } errors[] = {
      {{}, "no command"},
      {{"--socket"}, "needs a path"},
      {{"--socket="}, "needs a path"},
      {{"--install-dir", "logs"}, "no command"},
      {{"--install-dir"}, "--install-dir needs a directory"},
      {{"--install-dir=", "logs"}, "--install-dir needs a directory"},
      {{"--verbose", "list"}, "unknown option \"--verbose\""},
      {{"state"}, "unknown command \"state\""},
      {{"list", "x"}, "list takes no arguments"},
      {{"call", "ITestIface"}, "needs an interface and a method"},
      {{"logs", "--limit"}, "--limit needs a positive integer"},
      {{"logs", "--limit="}, "--limit needs a positive integer"},
      {{"logs", "--limit", "0"}, "positive integer, not \"0\""},
      {{"logs", "--limit", "-3"}, "positive integer, not \"-3\""},
      {{"logs", "--limit", "+3"}, "positive integer, not \"+3\""},
      {{"logs", "--limit", "12x"}, "positive integer, not \"12x\""},
      {{"logs", "--limit", " 1"}, "positive integer, not \" 1\""},
      {{"logs", "5"}, "logs takes only --limit N, not \"5\""},
      {{"logs", "--limitless"}, "logs takes only --limit N"},
  };
  for (const auto& row : errors) {
    CCommandLine::Options options;
    std::string error;
    // Only a substring of the error is matched, so a message may carry more text around the
    // fragment.
    EXPECT_FALSE(CCommandLine::parse(row.argv, kDefaultDir, options, error)) << row.error;
    EXPECT_NE(std::string::npos, error.find(row.error)) << error;
  }
}

}  // namespace
}  // namespace console
