// The manager against the scripted filter: log lines, rule-file saves,
// batches, statuses and the lock around adds and saves.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ip_blacklist/IIpBlackListManager.h"
#include "ip_blacklist/tests/BlacklistTest.h"
#include "ip_blacklist/tests/FakeIpFilter.h"
#include "test_support/RunLogCapture.h"

namespace {

using blacklist_test::fake_filter;
using blacklist_test::ip;
using blacklist_test::log_messages;
using rpc::IpScope;

// Compared byte for byte with the manager's failure log line.
const char kAddFailed[] = "添加失败";

class ManagerTest : public ::testing::Test {
 protected:
  // The fake is one shared object, so it is reset before each test. Intake is switched off so no
  // queue thread runs, and init must succeed before any case.
  void SetUp() override {
    fake_filter().reset();
    dir_.make_dirs("runlog");
    manager_.set_install_dir(dir_.path());
    manager_.set_intake_enabled(false);
    ASSERT_EQ(ec::kBlOk, manager_.init(nullptr));
  }

  // The path the manager is expected to derive from its install directory.
  std::string rule_file() const { return dir_.path() + "/sec_policy/ip_blacklist.pol"; }

  test_support::TempDir dir_{true};
  rpc::IIpBlackListManager manager_;
};

TEST_F(ManagerTest, TemporaryAddLogsItsRangeAndLeavesTheRuleFilePersistentAddSavesIt) {
  const IpScope temporary{ip(10, 0, 0, 1), ip(10, 0, 0, 255), 300};
  EXPECT_EQ(rule_file(), manager_.rule_path);
  EXPECT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, temporary));
  EXPECT_EQ(
      std::vector<std::string>{
          "[add blacklist] start_ip:10.0.0.1, end_ip:10.0.0.255, time_out:300"},
      log_messages(dir_));
  // A time-out of 300 makes the entry temporary, so nothing is saved.
  EXPECT_TRUE(fake_filter().saves().empty());

  const IpScope persistent{ip(10, 0, 0, 1), ip(10, 0, 0, 255), 0};
  EXPECT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, persistent));
  EXPECT_EQ(std::vector<std::string>{rule_file()}, fake_filter().saves());
  // Both adds reach the filter even though they name the same range.
  EXPECT_EQ(2u, fake_filter().added().size());
  EXPECT_EQ("[add blacklist] start_ip:10.0.0.1, end_ip:10.0.0.255, time_out:0",
            log_messages(dir_).back());
}

TEST_F(ManagerTest, RefusedAddIsLoggedAndNotSaved) {
  const IpScope bad{ip(10, 0, 0, 9), ip(10, 0, 0, 1), 0};  // start above end
  // Status 22 makes the filter refuse; the manager answers kBlAddFailed and logs the failure after
  // the request line.
  fake_filter().script_adds({22});
  EXPECT_EQ(ec::kBlAddFailed, manager_.add_ip_scope_into_blacklist(nullptr, bad));
  EXPECT_EQ((std::vector<std::string>{
                "[add blacklist] start_ip:10.0.0.9, end_ip:10.0.0.1, time_out:0", kAddFailed}),
            log_messages(dir_));

  fake_filter().script_adds({55});
  EXPECT_EQ(ec::kBlNotOpen, manager_.add_ip_scope_into_blacklist(nullptr, bad));
  // Status 55 maps to kBlNotOpen without a failure line, so the count is the first request, its
  // failure line and this request: 3.
  EXPECT_EQ(3u, log_messages(dir_).size()) << "55 is not logged as a failed add";
  EXPECT_TRUE(fake_filter().saves().empty());
}

TEST_F(ManagerTest, BatchStopsAtTheFirstRefusalAndSavesOnlyForPersistentAdds) {
  struct Row {
    const char* what;
    std::vector<unsigned int> time_outs;
    std::deque<int> statuses;
    ec::EC result;
    std::size_t added;
    std::size_t saves;
    std::size_t log_lines;
  };
  // Row one traced: the first scope is added and persistent, giving one save; the second is
  // refused with 22, which stops the batch; the log holds two request lines plus the failure line,
  // 3 in all. Rows with no failure log one line per scope.
  const Row rows[] = {
      {"second of three fails, first persistent", {0, 0, 0}, {0, 22, 0}, ec::kBlAddFailed, 1, 1, 3},
      {"second of three fails, first temporary", {60, 0, 0}, {0, 22, 0}, ec::kBlAddFailed, 1, 0, 3},
      {"all added, one persistent", {60, 0, 60}, {}, ec::kBlOk, 3, 1, 3},
      {"all temporary", {60, 60}, {}, ec::kBlOk, 2, 0, 2},
      {"first answered 55", {0, 0}, {55}, ec::kBlNotOpen, 0, 0, 1},
      {"no scopes", {}, {}, ec::kBlOk, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row builds its own directory and manager, so log lines and saves never carry across
    // rows.
    fake_filter().reset();
    test_support::TempDir dir(true);
    dir.make_dirs("runlog");
    rpc::IIpBlackListManager manager;
    manager.set_install_dir(dir.path());
    manager.set_intake_enabled(false);
    ASSERT_EQ(ec::kBlOk, manager.init(nullptr));

    std::vector<IpScope> scopes;
    for (std::size_t i = 0; i < row.time_outs.size(); ++i)
      scopes.push_back(IpScope{ip(10, 0, 0, 1 + i), ip(10, 0, 0, 1 + i), row.time_outs[i]});
    fake_filter().script_adds(row.statuses);
    EXPECT_EQ(row.result, manager.add_ip_scope_into_blacklist2(nullptr, scopes));
    std::vector<IpScope> added = fake_filter().added();
    ASSERT_EQ(row.added, added.size());
    for (std::size_t i = 0; i < added.size(); ++i)
      EXPECT_TRUE(blacklist_test::same(scopes[i], added[i]));
    EXPECT_EQ(row.saves, fake_filter().saves().size());
    std::vector<std::string> lines = log_messages(dir);
    EXPECT_EQ(row.log_lines, lines.size());
    if (row.result == ec::kBlAddFailed && !lines.empty()) {
      EXPECT_EQ(kAddFailed, lines.back());
    }
  }
}

TEST_F(ManagerTest, DeleteSavesTheRuleFileWhenTheEntryRemovedWasPersistent) {
  // The filter matches by start and end: a persistent entry may be removed
  // by a request that names a time-out, and the file must forget it too.
  const IpScope persistent{ip(1, 2, 3, 4), ip(1, 2, 3, 4), 0};
  const IpScope temporary{ip(1, 2, 3, 5), ip(1, 2, 3, 5), 60};
  ASSERT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, persistent));
  ASSERT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, temporary));
  ASSERT_EQ(1u, fake_filter().saves().size());
  EXPECT_EQ(ec::kBlOk, manager_.del_ip_scope_into_blacklist(
                           nullptr, IpScope{ip(1, 2, 3, 4), ip(1, 2, 3, 4), 300}));
  EXPECT_EQ(2u, fake_filter().saves().size());
  EXPECT_EQ(ec::kBlOk, manager_.del_ip_scope_into_blacklist(nullptr, temporary));
  EXPECT_EQ(2u, fake_filter().saves().size()) << "a temporary entry is not in the file";

  // Status 2 makes the filter refuse the delete, which the manager maps to kBlRuleFailed without
  // saving.
  fake_filter().set_del_status(2);
  EXPECT_EQ(ec::kBlRuleFailed, manager_.del_ip_scope_into_blacklist(nullptr, persistent));
  EXPECT_EQ(2u, fake_filter().saves().size()) << "nothing removed, nothing saved";
}

// What the filter holds, as "start-end/time_out" texts.
std::vector<std::string> held() {
  std::vector<std::string> texts;
  for (const IpScope& e : fake_filter().entries())
    texts.push_back(std::to_string(e.start_ip & 0xFF) + "-" + std::to_string(e.end_ip & 0xFF) +
                    "/" + std::to_string(e.time_out));
  return texts;
}

IpScope host(unsigned last, unsigned time_out) {
  // A single-address range in 10.0.0.x.
  return IpScope{ip(10, 0, 0, last), ip(10, 0, 0, last), time_out};
}

TEST_F(ManagerTest, APersistentChangeThatCannotBeSavedFailsAndIsUndone) {
  test_support::RunLogCapture run_log;
  struct Row {
    const char* what;
    std::function<ec::EC(rpc::IIpBlackListManager&)> change;
    ec::EC result;
    std::vector<std::string> after;
  };
  // Before each row the filter holds 1 (persistent), 2 (temporary, 300 s).
  const Row rows[] = {
      {"new persistent range",
       [](rpc::IIpBlackListManager& m) {
         // A new persistent range needs a save. When the save fails, the range is taken back out
         // of the filter.
         return m.add_ip_scope_into_blacklist(nullptr, host(3, 0));
       },
       ec::kBlRuleFailed,
       {"1-1/0", "2-2/300"}},
      {"temporary range made persistent",
       [](rpc::IIpBlackListManager& m) {
         // The range already held for 300 s returns to that time-out when the save fails.
         return m.add_ip_scope_into_blacklist(nullptr, host(2, 0));
       },
       ec::kBlRuleFailed,
       {"1-1/0", "2-2/300"}},
      {"temporary range: no save needed",
       [](rpc::IIpBlackListManager& m) {
         return m.add_ip_scope_into_blacklist(nullptr, host(4, 60));
       },
       ec::kBlOk,
       {"1-1/0", "2-2/300", "4-4/60"}},
      {"batch: the persistent ones go, the temporary one stays",
       [](rpc::IIpBlackListManager& m) {
         // Host 5 is temporary and stays. Hosts 6 and 2 are persistent, so the failed save removes
         // 6 and returns 2 to 300 s.
         return m.add_ip_scope_into_blacklist2(nullptr, {host(5, 60), host(6, 0), host(2, 0)});
       },
       ec::kBlRuleFailed,
       {"1-1/0", "2-2/300", "5-5/60"}},
      {"persistent range removed",
       [](rpc::IIpBlackListManager& m) {
         return m.del_ip_scope_into_blacklist(nullptr, host(1, 0));
       },
       ec::kBlRuleFailed,
       {"1-1/0", "2-2/300"}},
      {"temporary range removed: no save needed",
       [](rpc::IIpBlackListManager& m) {
         // Removing the temporary host needs no save, so it succeeds and only host 1 remains.
         return m.del_ip_scope_into_blacklist(nullptr, host(2, 0));
       },
       ec::kBlOk,
       {"1-1/0"}},
      {"persistent list cleared",
       [](rpc::IIpBlackListManager& m) { return m.clear_ip_persis_blacklist(nullptr); },
       ec::kBlRuleFailed,
       {"1-1/0", "2-2/300"}},
      {"everything cleared: the temporary part too stays",
       [](rpc::IIpBlackListManager& m) { return m.clear_ip_blacklist(nullptr); },
       ec::kBlRuleFailed,
       {"1-1/0", "2-2/300"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fake_filter().reset();
    // Each row starts from host 1 persistent and host 2 temporary for 300 s. These adds come
    // before the save status is set, so their save succeeds.
    ASSERT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, host(1, 0)));
    ASSERT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, host(2, 300)));
    // Queries answer from scripted lists, not from the map the adds fill, so the persistent list
    // is set to what the map holds.
    fake_filter().set_list(blacklist_test::kPersis, {host(1, 0)});
    // From here on every save answers 5, so any change that needs a save fails.
    fake_filter().set_save_status(5);
    EXPECT_EQ(row.result, row.change(manager_));
    EXPECT_EQ(row.after, held());
  }
  // The run log must name the rule file at least once over the failed saves.
  EXPECT_TRUE(run_log.saw(rule_file()));
}

TEST_F(ManagerTest, ClearingEverythingSavesTheEmptiedPersistentList) {
  ASSERT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, host(1, 0)));
  ASSERT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, host(2, 300)));
  fake_filter().set_list(blacklist_test::kPersis, {host(1, 0)});
  ASSERT_EQ(1u, fake_filter().saves().size());
  // Clearing everything removes the persistent entry too, so the rule file is saved again.
  EXPECT_EQ(ec::kBlOk, manager_.clear_ip_blacklist(nullptr));
  EXPECT_EQ(2u, fake_filter().saves().size());
  EXPECT_TRUE(held().empty());
}

TEST_F(ManagerTest, RulePathIsLeftEmptyRatherThanCut) {
  // "<dir>/sec_policy/ip_blacklist.pol" must fit 4096 bytes with its NUL.
  const std::size_t suffix = std::string("/sec_policy/ip_blacklist.pol").size();
  // With the 4096-byte buffer and a 28-character suffix, longest is 4067. An install directory of
  // "/" plus 4066 'd' gives a 4095-character path that fits with its NUL. One more 'd' gives 4096
  // characters, and the path comes back empty instead of cut.
  const std::size_t longest = rpc::IIpBlackListManager::kRulePathBuffer - 1 - suffix;
  rpc::IIpBlackListManager manager;
  manager.set_install_dir("/" + std::string(longest - 1, 'd'));
  EXPECT_EQ(rpc::IIpBlackListManager::kRulePathBuffer - 1, manager.get_rule_path().size());
  manager.set_install_dir("/" + std::string(longest, 'd'));
  EXPECT_EQ("", manager.get_rule_path());
}

TEST_F(ManagerTest, WithoutARulePathPersistentChangesFail) {
  // An install directory too long for a rule path: there is nowhere to keep
  // a persistent change, so none is acknowledged.
  manager_.rule_path.clear();
  EXPECT_EQ(ec::kBlRuleFailed, manager_.add_ip_scope_into_blacklist(nullptr, host(1, 0)));
  EXPECT_EQ(ec::kBlRuleFailed, manager_.add_ip_scope_into_blacklist2(nullptr, {host(2, 0)}));
  EXPECT_EQ(ec::kBlOk, manager_.add_ip_scope_into_blacklist(nullptr, host(3, 60)));
  // The failed persistent adds left nothing in the filter.
  EXPECT_EQ(std::vector<std::string>{"3-3/60"}, held());
  EXPECT_TRUE(fake_filter().saves().empty());
  EXPECT_EQ(ec::kBlRuleFailed, manager_.clear_ip_persis_blacklist(nullptr));
}

// Every method, with what it needs, for the status tables.
struct Method {
  const char* name;
  std::function<ec::EC(rpc::IIpBlackListManager&)> call;
  // Methods not marked simple are checked only for the 55 mapping.
  bool simple;  // one rule-set call mapped 0 / 55 / other
};

std::vector<Method> all_methods() {
  // Persistent, so both add methods also have to save.
  const IpScope one{ip(10, 0, 0, 1), ip(10, 0, 0, 2), 0};
  std::vector<IpScope> out;
  return {
      {"start_ip_filter", [](rpc::IIpBlackListManager& m) { return m.start_ip_filter(nullptr); },
       true},
      {"stop_ip_filter", [](rpc::IIpBlackListManager& m) { return m.stop_ip_filter(nullptr); },
       true},
      {"add_ip_scope_into_blacklist",
       [one](rpc::IIpBlackListManager& m) { return m.add_ip_scope_into_blacklist(nullptr, one); },
       false},
      {"add_ip_scope_into_blacklist2",
       [one](rpc::IIpBlackListManager& m) {
         return m.add_ip_scope_into_blacklist2(nullptr, {one});
       },
       false},
      {"del_ip_scope_into_blacklist",
       [one](rpc::IIpBlackListManager& m) { return m.del_ip_scope_into_blacklist(nullptr, one); },
       true},
      {"start_ip_persis_blacklist",
       [](rpc::IIpBlackListManager& m) { return m.start_ip_persis_blacklist(nullptr); }, true},
      {"stop_ip_persis_blacklist",
       [](rpc::IIpBlackListManager& m) { return m.stop_ip_persis_blacklist(nullptr); }, true},
      {"clear_ip_blacklist",
       [](rpc::IIpBlackListManager& m) { return m.clear_ip_blacklist(nullptr); }, true},
      {"clear_ip_temp_blacklist",
       [](rpc::IIpBlackListManager& m) { return m.clear_ip_temp_blacklist(nullptr); }, true},
      {"clear_ip_persis_blacklist",
       [](rpc::IIpBlackListManager& m) { return m.clear_ip_persis_blacklist(nullptr); }, true},
      {"query_ip_blacklist",
       [](rpc::IIpBlackListManager& m) {
         std::vector<IpScope> v;
         return m.query_ip_blacklist(nullptr, v);
       },
       false},
      {"query_ip_temp_blacklist",
       [](rpc::IIpBlackListManager& m) {
         std::vector<IpScope> v;
         return m.query_ip_temp_blacklist(nullptr, v);
       },
       false},
      {"query_ip_persis_blacklist",
       [](rpc::IIpBlackListManager& m) {
         std::vector<IpScope> v;
         return m.query_ip_persis_blacklist(nullptr, v);
       },
       false},
  };
}

TEST_F(ManagerTest, StatusesMapToTheModuleCodes) {
  for (const Method& method : all_methods()) {
    SCOPED_TRACE(method.name);
    // set_status also sets the delete status, so del_ip_scope_into_blacklist sees the same code.
    fake_filter().set_status(55);
    EXPECT_EQ(ec::kBlNotOpen, method.call(manager_));
    if (!method.simple) continue;
    // For simple methods, any other nonzero status maps to kBlRuleFailed and 0 maps to kBlOk.
    fake_filter().set_status(1);
    EXPECT_EQ(ec::kBlRuleFailed, method.call(manager_));
    fake_filter().set_status(0);
    EXPECT_EQ(ec::kBlOk, method.call(manager_));
  }
}

TEST_F(ManagerTest, ReleasedManagerAnswersNotOpenWithoutTouchingTheModule) {
  manager_.release();
  // A second release must not reach the module again, so close and release are each counted once.
  manager_.release();
  EXPECT_EQ(1, fake_filter().closes());
  EXPECT_EQ(1, fake_filter().releases());
  for (const Method& method : all_methods()) {
    SCOPED_TRACE(method.name);
    // After release every method answers kBlNotOpen, and neither adds nor saves reach the fake.
    EXPECT_EQ(ec::kBlNotOpen, method.call(manager_));
  }
  EXPECT_TRUE(fake_filter().added().empty());
  EXPECT_TRUE(fake_filter().saves().empty());
}

TEST_F(ManagerTest, InitReportsWhichStepOfTheModuleFailed) {
  struct Row {
    int init_status;
    int open_status;
    ec::EC result;
  };
  // A failing init gives kBlInitFailed; a failing open after a good init gives kBlOpenFailed.
  const Row rows[] = {{1, 0, ec::kBlInitFailed}, {0, 1, ec::kBlOpenFailed}};
  for (const Row& row : rows) {
    fake_filter().reset();
    fake_filter().set_init_status(row.init_status);
    fake_filter().set_open_status(row.open_status);
    rpc::IIpBlackListManager manager;
    manager.set_install_dir(dir_.path());
    manager.set_intake_enabled(false);
    EXPECT_EQ(row.result, manager.init(nullptr));
    // After a failed init, the manager refuses calls instead of driving the module.
    EXPECT_EQ(ec::kBlNotOpen, manager.start_ip_filter(nullptr)) << "no module to drive";
  }
}

TEST_F(ManagerTest, AddsAndTheirSavesNeverOverlap) {
  std::vector<std::thread> threads;
  for (unsigned int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (unsigned int i = 0; i < 25; ++i) {
        // Four threads of 25 make 100 distinct hosts. Even i is persistent, so it needs a save.
        IpScope scope{ip(10, t, 0, i), ip(10, t, 0, i), i % 2 == 0 ? 0u : 60u};
        // Every fifth scope goes through the batch path, so both add paths share the lock being
        // tested.
        if (i % 5 == 0) {
          manager_.add_ip_scope_into_blacklist2(nullptr, {scope});
        } else {
          manager_.add_ip_scope_into_blacklist(nullptr, scope);
        }
        // Clears interleave with adds at i = 0, 7, 14 and 21.
        if (i % 7 == 0) manager_.clear_ip_persis_blacklist(nullptr);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Clears remove entries but not the fake's record of adds, so all 100 show.
  EXPECT_EQ(100u, fake_filter().added().size());
  // The fake's pause inside add_scope and save_persis makes any unlocked pair of calls overlap.
  EXPECT_FALSE(fake_filter().overlapped());
  // Exactly 100 lines means no line was split or merged, and the clears add none.
  EXPECT_EQ(100u, log_messages(dir_).size()) << "one whole line per add";
}

}  // namespace
