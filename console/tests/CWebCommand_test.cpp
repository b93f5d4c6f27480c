// What the web command decides before and without reaching an agent; its
// conversation with a real agent is covered by the end-to-end tests.
#include "console/CWebCommand.h"

#include <gtest/gtest.h>

#include "console/tests/CommandOutcome.h"
#include "test_support/TempDir.h"

namespace console {
namespace {

using Outcome = CommandOutcome;

Outcome web(const std::string& socket, const std::vector<std::string>& args) {
  return run_command<CWebCommand>(socket, args);
}

std::vector<CWebArgs::SiteDir> dirs(std::size_t count, std::size_t path_size = 8) {
  std::vector<CWebArgs::SiteDir> made(count);
  for (std::size_t i = 0; i < count; ++i) made[i].path = "/" + std::string(path_size - 1, 'd');
  return made;
}

TEST(CWebCommandTest, LongListsGoInBatchesThatStartAddAndWrite) {
  const int kWhole = CWebCommand::kWholeList;
  typedef std::vector<CWebCommand::Batch> Plan;
  static const struct {
    const char* name;
    std::vector<CWebArgs::SiteDir> dirs;
    Plan plan;
  } rows[] = {
      {"none clears", dirs(0), {{0, 0, kWhole}}},
      {"one", dirs(1), {{0, 1, kWhole}}},
      {"exactly 100", dirs(100), {{0, 100, kWhole}}},
      {"101", dirs(101), {{0, 100, 0}, {100, 101, 2}}},
      {"250", dirs(250), {{0, 100, 0}, {100, 200, 1}, {200, 250, 2}}},
      // Long paths cut a batch before its 100th dir.
      {"three of 30000 bytes", dirs(3, 30000), {{0, 1, 0}, {1, 2, 1}, {2, 3, 2}}},
      {"200 of 400 bytes", dirs(200, 400), {{0, 100, 0}, {100, 200, 2}}},
      {"200 of 600 bytes", dirs(200, 600), {{0, 90, 0}, {90, 180, 1}, {180, 200, 2}}},
  };
  for (const auto& row : rows) {
    Plan plan = CWebCommand::plan_batches(row.dirs);
    ASSERT_EQ(row.plan.size(), plan.size()) << row.name;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(row.plan[i].begin, plan[i].begin) << row.name << " batch " << i;
      EXPECT_EQ(row.plan[i].end, plan[i].end) << row.name << " batch " << i;
      EXPECT_EQ(row.plan[i].mode, plan[i].mode) << row.name << " batch " << i;
    }
  }
}

TEST(CWebCommandTest, HelpAndUsageErrorsNeedNoAgent) {
  test_support::TempDir dir;
  const std::string socket = dir.file("absent.sock");
  Outcome help = web(socket, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(CWebArgs::usage(), help.out);
  EXPECT_NE(std::string::npos, help.out.find("agentctl web vhosts apache|nginx|tomcat"))
      << help.out;

  Outcome wrong = web(socket, {"reload", "apache"});
  EXPECT_EQ(2, wrong.status);
  EXPECT_EQ("", wrong.out);
  EXPECT_EQ("agentctl: reload serves only nginx (see agentctl web --help)\n", wrong.err);
}

TEST(CWebCommandTest, AnUnreachableAgentIsAConnectionError) {
  test_support::TempDir dir;
  Outcome run = web(dir.file("absent.sock"), {"install", "apache"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_NE(std::string::npos, run.err.find("cannot reach the agent at " + dir.file("absent.sock")))
      << run.err;
}

}  // namespace
}  // namespace console
