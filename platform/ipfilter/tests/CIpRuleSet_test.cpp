/*
 * Tests the rule set against a fake kernel, a state file in a temporary directory and a clock the
 * test owns. Each test's CIpRuleSet reads its time from now_ms_, so tests drive expiry by
 * advancing that field rather than by sleeping. open() must succeed before any operation is
 * expected to work. list() follows the query protocol: probe with no buffer for the size, then
 * fill. The checks cover status codes, the merged and ordered query output, membership and
 * time-outs in the fake kernel's persistent and temporary sets, how save_persis chooses between
 * appending and rewriting, batches, and concurrent callers.
 */
#include "platform/ipfilter/CIpRuleSet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ipfilter/CRuleFile.h"
#include "platform/ipfilter/tests/FakeKernelFilter.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "utility/CIpText.h"

namespace ipfilter {
namespace {

// Packs four octets into the host-order value the records use; ip(10, 0, 0, 1) is 0x0A000001.
uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

class RuleSetTest : public ::testing::Test {
 protected:
  // The clock lambda reads now_ms_ on every call, so changing the field later moves the rule set's
  // time with it.
  RuleSetTest() : rules_(kernel_, dir_.file("state"), [this] { return now_ms_; }) {}

  // A failed ASSERT here returns only from this helper, so the calling test carries on after it.
  void open(const std::vector<rpc::IpScope>& persistent = {}) {
    ASSERT_EQ(kIpfOk, rules_.open(persistent, Switches()));
  }
  int add(uint32_t start, uint32_t end, uint32_t time_out) {
    const rpc::IpScope scope{start, end, time_out};
    return rules_.add_scope(&scope);
  }
  int del(uint32_t start, uint32_t end) {
    const rpc::IpScope scope{start, end, 0};
    return rules_.del_scope(&scope);
  }
  typedef int (CIpRuleSet::*Query)(void*, unsigned int, unsigned int&);
  // Calls the query twice. The first call has no buffer: kIpfOk means the list is empty, and
  // otherwise it must answer kIpfBufferTooSmall with the byte count. The vector is then sized in
  // 12-byte records, so 48 bytes gives four, and `size` serves as both the capacity and the output
  // of the second call.
  std::vector<rpc::IpScope> list(Query query = &CIpRuleSet::query_all) {
    unsigned int size = 0;
    const int first = (rules_.*query)(nullptr, 0, size);
    if (first == kIpfOk) return {};
    EXPECT_EQ(kIpfBufferTooSmall, first);
    std::vector<rpc::IpScope> records(size / sizeof(rpc::IpScope));
    EXPECT_EQ(kIpfOk, (rules_.*query)(records.data(), size, size));
    return records;
  }

  test_support::TempDir dir_;
  FakeKernelFilter kernel_;
  int64_t now_ms_ = 1000000;
  test_support::RunLogCapture log_;
  // Declared last, so it is constructed after dir_, kernel_, now_ms_ and log_, all of which it
  // uses.
  CIpRuleSet rules_;
};

// Round 0 tries every operation before the first open and round 1 tries them after a close.
// Opening again in round 1 shows that a closed rule set can be reopened.
TEST_F(RuleSetTest, EveryOperationAnswersNotOpenBeforeOpenAndAfterClose) {
  const rpc::IpScope scope{ip(10, 0, 0, 1), ip(10, 0, 0, 1), 0};
  unsigned int size = 7;
  const std::vector<std::function<int()>> ops = {
      [&] { return rules_.start_filter(); },
      [&] { return rules_.stop_filter(); },
      [&] { return rules_.add_scope(&scope); },
      [&] { return rules_.del_scope(&scope); },
      [&] { return rules_.start_persis(); },
      [&] { return rules_.stop_persis(); },
      [&] { return rules_.clear_all(); },
      [&] { return rules_.clear_temp(); },
      [&] { return rules_.clear_persis(); },
      [&] { return rules_.query_all(nullptr, 0, size); },
      [&] { return rules_.query_temp(nullptr, 0, size); },
      [&] { return rules_.query_persis(nullptr, 0, size); },
      [&] { return rules_.save_persis(dir_.file("rules").c_str()); },
  };
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(kIpfNotOpen, ops[i]()) << "op " << i;
    open();
    rules_.close();
  }
  // None of the refused save_persis calls may create the file.
  EXPECT_FALSE(dir_.exists("rules"));
}

TEST_F(RuleSetTest, RefusesBadRangesAndAbsentDeletes) {
  open();
  struct Row {
    uint32_t start, end;
  };
  // Two bad shapes: start above end, and the whole address space from 0 to 0xFFFFFFFF.
  const Row bad[] = {{ip(10, 0, 0, 9), ip(10, 0, 0, 1)}, {0, 0xFFFFFFFFu}};
  for (const Row& row : bad) {
    SCOPED_TRACE(utility::CIpText::format_range(row.start, row.end));
    EXPECT_EQ(kIpfBadArgument, add(row.start, row.end, 0));
    EXPECT_EQ(kIpfBadArgument, add(row.start, row.end, 30));
    EXPECT_EQ(kIpfBadArgument, del(row.start, row.end));
  }
  EXPECT_EQ(kIpfBadArgument, rules_.add_scope(nullptr));
  EXPECT_EQ(kIpfBadArgument, rules_.del_scope(nullptr));
  EXPECT_EQ(kIpfBadArgument, rules_.save_persis(nullptr));
  EXPECT_EQ(kIpfNotFound, del(ip(10, 0, 0, 1), ip(10, 0, 0, 2)));
  // Ranges at either end of the address space are ordinary ranges, down to
  // their exact blocks in the kernel; the widest ones leave one address out.
  struct Edge {
    uint32_t start, end, inside, outside;
  };
  const Edge edges[] = {{0, 0, 0, 1},
                        {0, ip(0, 255, 255, 255), ip(0, 1, 2, 3), ip(1, 0, 0, 0)},
                        {ip(240, 0, 0, 0), 0xFFFFFFFFu, 0xFFFFFFFFu, ip(239, 255, 255, 255)},
                        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu},
                        {1, 0xFFFFFFFFu, ip(200, 1, 2, 3), 0},
                        {0, 0xFFFFFFFEu, 0, 0xFFFFFFFFu}};
  for (const Edge& edge : edges) {
    SCOPED_TRACE(utility::CIpText::format_range(edge.start, edge.end));
    ASSERT_EQ(kIpfOk, add(edge.start, edge.end, 0));
    EXPECT_TRUE(kernel_.member(KernelSet::kPersis, edge.inside));
    EXPECT_FALSE(kernel_.member(KernelSet::kPersis, edge.outside));
    // Exactly one record, because each row is deleted before the next one is added.
    EXPECT_EQ(1u, list().size());
    ASSERT_EQ(kIpfOk, del(edge.start, edge.end));
  }
}

TEST_F(RuleSetTest, AddingAPresentRangeUpdatesItInsteadOfDuplicating) {
  open();
  const uint32_t a = ip(10, 0, 0, 1), b = ip(10, 0, 0, 255);
  ASSERT_EQ(kIpfOk, add(a, b, 300));
  ASSERT_EQ(kIpfOk, add(a, b, 600));
  std::vector<rpc::IpScope> all = list();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(600u, all[0].time_out);
  // The kernel's time-out in seconds for the block holding 10.0.0.7.
  EXPECT_EQ(600, kernel_.timeout_of(KernelSet::kTemp, ip(10, 0, 0, 7)));

  ASSERT_EQ(kIpfOk, add(a, b, 0));  // temporary -> persistent
  EXPECT_EQ(1u, list().size());
  EXPECT_EQ(1u, list(&CIpRuleSet::query_persis).size());
  EXPECT_TRUE(list(&CIpRuleSet::query_temp).empty());
  EXPECT_FALSE(kernel_.member(KernelSet::kTemp, ip(10, 0, 0, 7)));
  EXPECT_TRUE(kernel_.member(KernelSet::kPersis, ip(10, 0, 0, 7)));

  ASSERT_EQ(kIpfOk, add(a, b, 5));  // and back
  // 6000 ms is past the 5-second time-out, so the entry is gone both from the queries and from the
  // persistent set it used to be in.
  now_ms_ += 6000;
  EXPECT_TRUE(list().empty());
  EXPECT_FALSE(kernel_.member(KernelSet::kPersis, ip(10, 0, 0, 7)));
}

TEST_F(RuleSetTest, QueriesReportTheSizeNeededAndMergeBothListsInOrder) {
  open();
  unsigned int size = 99;
  // size starts at 99 to show that an empty list writes 0 rather than leaving the value alone.
  EXPECT_EQ(kIpfOk, rules_.query_all(nullptr, 0, size));
  EXPECT_EQ(0u, size);
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 5), ip(10, 0, 0, 5), 0));
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 9), 60));
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 3), 0));
  ASSERT_EQ(kIpfOk, add(ip(9, 0, 0, 1), ip(9, 0, 0, 1), 0));

  rpc::IpScope records[4];
  EXPECT_EQ(kIpfBufferTooSmall, rules_.query_all(nullptr, 0, size));
  EXPECT_EQ(48u, size);
  // Reset so the next call must write the 48 itself. Capacity 47 is one byte short of four
  // records.
  size = 0;
  EXPECT_EQ(kIpfBufferTooSmall, rules_.query_all(records, 47, size));
  EXPECT_EQ(48u, size);
  ASSERT_EQ(kIpfOk, rules_.query_all(records, sizeof records, size));
  const rpc::IpScope expected[] = {{ip(9, 0, 0, 1), ip(9, 0, 0, 1), 0},
                                   {ip(10, 0, 0, 1), ip(10, 0, 0, 3), 0},
                                   {ip(10, 0, 0, 1), ip(10, 0, 0, 9), 60},
                                   {ip(10, 0, 0, 5), ip(10, 0, 0, 5), 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].start_ip, records[i].start_ip);
    EXPECT_EQ(expected[i].end_ip, records[i].end_ip);
    EXPECT_EQ(expected[i].time_out, records[i].time_out);
  }
  EXPECT_EQ(3u, list(&CIpRuleSet::query_persis).size());
  EXPECT_EQ(1u, list(&CIpRuleSet::query_temp).size());
}

TEST_F(RuleSetTest, TemporaryEntriesExpireFromQueriesAndTheKernel) {
  open();
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 1), 10));
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 2), ip(10, 0, 0, 2), 20));
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 3), ip(10, 0, 0, 3), 3000000));  // beyond the kernel's
  EXPECT_EQ(10, kernel_.timeout_of(KernelSet::kTemp, ip(10, 0, 0, 1)));
  // The fake kernel records 0 for the 3000000-second entry.
  EXPECT_EQ(0, kernel_.timeout_of(KernelSet::kTemp, ip(10, 0, 0, 3)));
  // Milliseconds until the next temporary entry ends: the 10-second entry added at now_ms_ gives
  // 10000.
  EXPECT_EQ(10000, rules_.expire());

  now_ms_ += 10000;
  // Without any call to expire(), queries already leave out the entry whose end falls exactly on
  // now_ms_.
  EXPECT_EQ(2u, list().size());
  EXPECT_FALSE(kernel_.member(KernelSet::kTemp, ip(10, 0, 0, 1)));
  now_ms_ += 10000;
  // The 3000000-second entry ends at 3000000000 ms; 20000 ms have passed, which leaves 2999980000.
  EXPECT_EQ(2999980000, rules_.expire());
  EXPECT_FALSE(kernel_.member(KernelSet::kTemp, ip(10, 0, 0, 2)));
  now_ms_ += 3000000000LL;
  // -1 once no temporary entry remains.
  EXPECT_EQ(-1, rules_.expire());
  EXPECT_TRUE(list().empty());
  EXPECT_TRUE(kernel_.temp.empty());
}

// A is added last and deleted. The kernel must keep every block that B or C still needs, even
// though A's blocks overlap both.
TEST_F(RuleSetTest, KernelSetsStayTheUnionOfTheRemainingRanges) {
  const uint32_t a1 = ip(10, 0, 0, 0), a2 = ip(10, 0, 0, 255);    // A
  const uint32_t b1 = ip(10, 0, 0, 128), b2 = ip(10, 0, 1, 255);  // B overlaps A's top half
  const uint32_t c1 = ip(10, 0, 0, 64), c2 = ip(10, 0, 0, 64);    // C inside A
  struct Probe {
    uint32_t address;
    bool member;
  };
  const Probe after_deleting_a[] = {{ip(10, 0, 0, 1), false},   {ip(10, 0, 0, 64), true},
                                    {ip(10, 0, 0, 127), false}, {ip(10, 0, 0, 128), true},
                                    {ip(10, 0, 0, 255), true},  {ip(10, 0, 1, 9), true}};
  // The same sequence runs on the persistent set and then on the temporary set, with a close
  // between so each round starts empty.
  for (uint32_t time_out : {0u, 300u}) {
    SCOPED_TRACE(time_out);
    open();
    const KernelSet set = time_out == 0 ? KernelSet::kPersis : KernelSet::kTemp;
    ASSERT_EQ(kIpfOk, add(b1, b2, time_out));
    ASSERT_EQ(kIpfOk, add(c1, c2, time_out));
    ASSERT_EQ(kIpfOk, add(a1, a2, time_out));
    ASSERT_EQ(kIpfOk, del(a1, a2));
    for (const Probe& probe : after_deleting_a)
      EXPECT_EQ(probe.member, kernel_.member(set, probe.address))
          << utility::CIpText::format_address(probe.address);
    rules_.close();
  }
}

TEST_F(RuleSetTest, ShortTemporaryRangeKeepsTheLongerTimeOutOfAnOverlap) {
  open();
  // Both ranges hold the block 10.0.0.0/25, which the later add overwrites.
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 0), ip(10, 0, 0, 191), 600));
  now_ms_ += 100000;
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 0), ip(10, 0, 0, 127), 60));
  // The shared block keeps the larger of the 500 s left on the 600-second range and the new 60 s.
  EXPECT_EQ(500, kernel_.timeout_of(KernelSet::kTemp, ip(10, 0, 0, 5)));
  now_ms_ += 60000;  // the short one expires; the long one still covers it
  EXPECT_EQ(1u, list().size());
  // 60 s later the block still carries the long range's remaining time: 500 - 60 = 440.
  EXPECT_EQ(440, kernel_.timeout_of(KernelSet::kTemp, ip(10, 0, 0, 5)));
  EXPECT_TRUE(kernel_.member(KernelSet::kTemp, ip(10, 0, 0, 150)));
}

TEST_F(RuleSetTest, ClearsEmptyTheirListInMemoryAndKernel) {
  struct Row {
    int (CIpRuleSet::*clear)();
    bool temp_left, persis_left;
  };
  // Each row names a clear and says which list, in memory and in the kernel, must survive it.
  const Row rows[] = {{&CIpRuleSet::clear_temp, false, true},
                      {&CIpRuleSet::clear_persis, true, false},
                      {&CIpRuleSet::clear_all, false, false}};
  for (const Row& row : rows) {
    open();
    ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 1), 0));
    ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 2), ip(10, 0, 0, 2), 30));
    ASSERT_EQ(kIpfOk, (rules_.*row.clear)());
    EXPECT_EQ(row.temp_left, !list(&CIpRuleSet::query_temp).empty());
    EXPECT_EQ(row.persis_left, !list(&CIpRuleSet::query_persis).empty());
    EXPECT_EQ(row.temp_left, kernel_.member(KernelSet::kTemp, ip(10, 0, 0, 2)));
    EXPECT_EQ(row.persis_left, kernel_.member(KernelSet::kPersis, ip(10, 0, 0, 1)));
    rules_.close();
  }
}

TEST_F(RuleSetTest, SwitchesReachTheKernelAndTheStateFile) {
  open();
  // A fresh open with default Switches turns both on in the kernel.
  EXPECT_TRUE(kernel_.filter_on && kernel_.persis_on);
  ASSERT_EQ(kIpfOk, rules_.stop_persis());
  EXPECT_TRUE(kernel_.filter_on);
  EXPECT_FALSE(kernel_.persis_on);
  ASSERT_EQ(kIpfOk, rules_.stop_filter());
  EXPECT_FALSE(kernel_.filter_on);
  // Each switch change rewrites the state file with both switches.
  EXPECT_EQ("filter off\npersis off\n", dir_.read("state"));
  ASSERT_EQ(kIpfOk, rules_.start_filter());
  EXPECT_EQ("filter on\npersis off\n", dir_.read("state"));

  // The state cannot be kept: the switch is refused and nothing changes.
  const int calls = kernel_.switch_calls;
  // A directory at the state path makes writing the state file fail.
  dir_.make_dirs("state.blocker");
  CIpRuleSet blocked(kernel_, dir_.file("state.blocker"), [this] { return now_ms_; });
  // open still succeeds even though the state file cannot be written.
  ASSERT_EQ(kIpfOk, blocked.open({}, Switches()));
  // The switch is refused before the kernel is called, and the kernel stays on.
  EXPECT_EQ(kIpfIo, blocked.stop_filter());
  EXPECT_EQ(calls + 1, kernel_.switch_calls);  // only open's
  EXPECT_TRUE(kernel_.filter_on);
}

TEST_F(RuleSetTest, WithoutTheKernelPathSaysSoOnceAndKeepsFiltering) {
  kernel_.open_result = false;
  // The fake kernel's open fails while one persistent range is being loaded.
  open({{ip(10, 0, 0, 1), ip(10, 0, 0, 1), 0}});
  EXPECT_FALSE(rules_.enforcing());
  // Exactly one log line names ip_set, and the operations below add no further lines.
  ASSERT_EQ(1u, log_.lines().size());
  EXPECT_NE(std::string::npos, log_.lines()[0].find("ip_set"));
  EXPECT_EQ(kIpfOk, add(ip(10, 0, 0, 2), ip(10, 0, 0, 2), 30));
  EXPECT_EQ(kIpfOk, del(ip(10, 0, 0, 1), ip(10, 0, 0, 1)));
  EXPECT_EQ(kIpfOk, rules_.stop_filter());
  EXPECT_EQ(1u, list().size());
  EXPECT_TRUE(kernel_.temp.empty());
  EXPECT_EQ(1u, log_.lines().size());
}

TEST_F(RuleSetTest, SavesAppendChangesAndRewriteOnlyWhenTheyMust) {
  // Eight ranges 10.9.0.1 ... 10.9.0.8 to start with: the journal may grow
  // up to as many lines as the list holds.
  std::vector<rpc::IpScope> base;
  for (uint32_t i = 1; i <= 8; ++i)
    base.push_back(rpc::IpScope{ip(10, 9, 0, i), ip(10, 9, 0, i), 0});
  open(base);
  const std::string path = dir_.file("rules");
  // Reloads the file and drops the eight 10.9.x.x base ranges by comparing the top 16 bits against
  // 0x0A09.
  const auto reloaded = [&] {
    std::vector<std::string> texts;
    for (const rpc::IpScope& r : CRuleFile::load(path).ranges)
      if ((r.start_ip >> 16) != ip(10, 9, 0, 0) >> 16)
        texts.push_back(utility::CIpText::format_range(r.start_ip, r.end_ip));
    return texts;
  };
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 9), 0));
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  const FileStamp whole = FileStamp::of(path);
  EXPECT_EQ(0u, dir_.read("rules").find("# ip-blacklist-rules v2\n")) << "the format, first";

  // A temporary change leaves the persistent list, and so the file, alone.
  ASSERT_EQ(kIpfOk, add(ip(10, 1, 0, 1), ip(10, 1, 0, 1), 60));
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  // A temporary add does not change the persistent list, so save_persis leaves the file's device,
  // inode, size and time as they were.
  EXPECT_TRUE(whole == FileStamp::of(path));

  // Persistent changes are appended to the same file, in order.
  ASSERT_EQ(kIpfOk, add(ip(10, 2, 0, 1), ip(10, 2, 0, 1), 0));
  ASSERT_EQ(kIpfOk, add(ip(10, 3, 0, 1), ip(10, 3, 0, 1), 0));
  ASSERT_EQ(kIpfOk, del(ip(10, 0, 0, 1), ip(10, 0, 0, 9)));
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  // Same inode: the three persistent changes were appended, not written through a rename.
  EXPECT_EQ(whole.inode, FileStamp::of(path).inode);
  EXPECT_NE(std::string::npos,
            dir_.read("rules").find("\n+ 10.2.0.1-10.2.0.1 ;\n+ 10.3.0.1-10.3.0.1 ;\n"
                                    "- 10.0.0.1-10.0.0.9 ;\n"));
  EXPECT_EQ((std::vector<std::string>{"10.2.0.1-10.2.0.1", "10.3.0.1-10.3.0.1"}), reloaded());

  // Once the journal would hold more lines than the list (and than the
  // floor for small lists): written whole.
  for (uint32_t i = 0; i < CIpRuleSet::kMinJournal / 2 + 1; ++i) {
    ASSERT_EQ(kIpfOk, add(ip(10, 8, 0, 1), ip(10, 8, 0, 1), 0));
    ASSERT_EQ(kIpfOk, del(ip(10, 8, 0, 1), ip(10, 8, 0, 1)));
  }
  for (uint32_t i = 1; i <= 8; ++i) ASSERT_EQ(kIpfOk, del(ip(10, 9, 0, i), ip(10, 9, 0, i)));
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  // A new inode and no " ;" lines mean the file was written whole and the journal was dropped.
  EXPECT_NE(whole.inode, FileStamp::of(path).inode);
  EXPECT_EQ(std::string::npos, dir_.read("rules").find(" ;\n"));
  EXPECT_EQ(2u, CRuleFile::load(path).ranges.size());

  // A clear, a file removed or rewritten behind our back, or another path:
  // written whole again.
  ASSERT_EQ(kIpfOk, add(ip(10, 4, 0, 1), ip(10, 4, 0, 1), 0));
  // Rewriting the file changes its stamp, so the next save cannot append and must write the file
  // whole.
  dir_.write("rules", "edited\n");
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  EXPECT_EQ(std::string::npos, dir_.read("rules").find("edited"));
  EXPECT_EQ(3u, reloaded().size());
  ::unlink(path.c_str());
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  EXPECT_EQ(3u, reloaded().size());
  ASSERT_EQ(kIpfOk, rules_.clear_persis());
  // After a clear the file is rewritten with no ranges rather than with "+ " lines.
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  EXPECT_TRUE(reloaded().empty());
  EXPECT_EQ(std::string::npos, dir_.read("rules").find("\n+ "));
  ASSERT_EQ(kIpfOk, add(ip(10, 5, 0, 1), ip(10, 5, 0, 1), 0));
  // A different path gets a whole file, with plain range lines.
  ASSERT_EQ(kIpfOk, rules_.save_persis(dir_.file("other").c_str()));
  EXPECT_NE(std::string::npos, dir_.read("other").find("\n10.5.0.1-10.5.0.1\n"));
}

TEST_F(RuleSetTest, SavesNeverWriteThroughALinkAtTheRulePath) {
  // Someone who may write in the rule file's directory moves the file away
  // and leaves a link to it (or to any file) in its place.
  open();
  const std::string path = dir_.file("rules");
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 9), 0));
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  ASSERT_EQ(0, ::rename(path.c_str(), dir_.file("target").c_str()));
  ASSERT_EQ(0, ::symlink("target", path.c_str()));
  const std::string target_before = dir_.read("target");

  ASSERT_EQ(kIpfOk, add(ip(10, 1, 0, 1), ip(10, 1, 0, 1), 0));
  // The save replaces the link at the rule path and does not write through it to the target.
  ASSERT_EQ(kIpfOk, rules_.save_persis(path.c_str()));
  EXPECT_EQ(target_before, dir_.read("target"));
  struct stat st;
  ASSERT_EQ(0, ::lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the rule file";
  EXPECT_EQ(2u, CRuleFile::load(path).ranges.size());
}

TEST_F(RuleSetTest, FindScopeGivesWhatPutsAnEntryBack) {
  open();
  ASSERT_EQ(kIpfOk, add(ip(10, 0, 0, 1), ip(10, 0, 0, 9), 0));
  ASSERT_EQ(kIpfOk, add(ip(10, 1, 0, 1), ip(10, 1, 0, 1), 60));
  // 10.5 s of the 60 s pass, leaving 49.5 s.
  now_ms_ += 10500;
  // The starting time_out of 99 shows that find_scope overwrites it with 0 for a persistent entry.
  rpc::IpScope persistent{ip(10, 0, 0, 1), ip(10, 0, 0, 9), 99};
  rpc::IpScope temporary{ip(10, 1, 0, 1), ip(10, 1, 0, 1), 0};
  // Same start as the persistent entry but a different end, so it is not found.
  rpc::IpScope absent{ip(10, 0, 0, 1), ip(10, 0, 0, 8), 0};
  ASSERT_EQ(kIpfOk, rules_.find_scope(&persistent));
  EXPECT_EQ(0u, persistent.time_out);
  ASSERT_EQ(kIpfOk, rules_.find_scope(&temporary));
  EXPECT_EQ(50u, temporary.time_out) << "seconds left, rounded up";
  EXPECT_EQ(kIpfNotFound, rules_.find_scope(&absent));
  EXPECT_EQ(kIpfBadArgument, rules_.find_scope(nullptr));

  // A persistent add over the temporary entry, undone with what was found.
  ASSERT_EQ(kIpfOk, add(ip(10, 1, 0, 1), ip(10, 1, 0, 1), 0));
  // Adding the found scope, with time_out 50, turns the entry temporary again and moves it back to
  // the temporary kernel set.
  ASSERT_EQ(kIpfOk, rules_.add_scope(&temporary));
  EXPECT_EQ(1u, list(&CIpRuleSet::query_temp).size());
  EXPECT_TRUE(kernel_.member(KernelSet::kTemp, ip(10, 1, 0, 1)));
  EXPECT_FALSE(kernel_.member(KernelSet::kPersis, ip(10, 1, 0, 1)));
  // 60.5 s after the first add, the restored entry has ended on its original schedule.
  now_ms_ += 50000;
  EXPECT_TRUE(list(&CIpRuleSet::query_temp).empty()) << "it ends when it would have";
}

TEST_F(RuleSetTest, ABatchReachesTheKernelAtOnceAndStopsAtTheFirstRefusal) {
  open();
  std::vector<rpc::IpScope> batch;
  // Even i gives a persistent entry and odd i a temporary one, 500 of each. ip(11, 0, 3, 230) is i
  // = 998 (persistent) and 231 is i = 999 (temporary).
  for (uint32_t i = 0; i < 1000; ++i)
    batch.push_back(rpc::IpScope{ip(11, 0, i / 256, i % 256), ip(11, 0, i / 256, i % 256),
                                 i % 2 == 0 ? 0u : 600u});
  unsigned int added = 0;
  const int calls_before = kernel_.add_calls;
  ASSERT_EQ(kIpfOk, rules_.add_scopes(batch.data(), 1000, added));
  EXPECT_EQ(1000u, added);
  EXPECT_EQ(2, kernel_.add_calls - calls_before) << "one call per kernel set, not per range";
  EXPECT_TRUE(kernel_.member(KernelSet::kPersis, ip(11, 0, 3, 230)));
  EXPECT_TRUE(kernel_.member(KernelSet::kTemp, ip(11, 0, 3, 231)));
  EXPECT_EQ(500u, list(&CIpRuleSet::query_temp).size());

  // A range moving between the lists inside a batch: the kernel sees the
  // changes in the order made. Then a refused range stops the batch.
  const rpc::IpScope mixed[] = {{ip(12, 0, 0, 1), ip(12, 0, 0, 1), 0},
                                {ip(12, 0, 0, 1), ip(12, 0, 0, 1), 60},
                                {ip(12, 0, 0, 2), ip(12, 0, 0, 2), 0},
                                {ip(12, 0, 0, 9), ip(12, 0, 0, 3), 0},
                                {ip(12, 0, 0, 4), ip(12, 0, 0, 4), 0}};
  EXPECT_EQ(kIpfBadArgument, rules_.add_scopes(mixed, 5, added));
  // The first three are added. The fourth has its start above its end, and the fifth is never
  // tried.
  EXPECT_EQ(3u, added);
  EXPECT_TRUE(kernel_.member(KernelSet::kTemp, ip(12, 0, 0, 1)));
  EXPECT_FALSE(kernel_.member(KernelSet::kPersis, ip(12, 0, 0, 1)));
  EXPECT_TRUE(kernel_.member(KernelSet::kPersis, ip(12, 0, 0, 2)));
  EXPECT_FALSE(kernel_.member(KernelSet::kPersis, ip(12, 0, 0, 4))) << "not tried";
  rpc::IpScope last{ip(12, 0, 0, 4), ip(12, 0, 0, 4), 0};
  EXPECT_EQ(kIpfNotFound, rules_.find_scope(&last));
  // A null array with count 0 is an empty batch: kIpfOk with nothing added.
  EXPECT_EQ(kIpfOk, rules_.add_scopes(nullptr, 0, added));
  EXPECT_EQ(0u, added);
}

TEST_F(RuleSetTest, ConcurrentCallersSeeAConsistentSet) {
  open();
  std::atomic<bool> bad_status(false);
  std::vector<std::thread> threads;
  // Each thread uses its own 10.t.x.x addresses. Even threads add persistent entries and odd
  // threads 60-second ones; the clock never moves, so nothing expires.
  for (unsigned t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (unsigned i = 1; i <= 500; ++i) {
        const uint32_t a = ip(10, t, i >> 8, i & 0xFF);
        if (add(a, a, t % 2 == 0 ? 0 : 60) != kIpfOk) bad_status = true;
        unsigned int size = 0;
        const int q = rules_.query_all(nullptr, 0, size);
        // The range this thread just added is still present, so every query must find a non-empty
        // list whose size is a whole number of 12-byte records.
        if (q != kIpfBufferTooSmall || size % sizeof(rpc::IpScope) != 0) bad_status = true;
        if (i % 2 == 0 && del(a, a) != kIpfOk) bad_status = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(bad_status);
  // Each thread deletes its 250 even-numbered addresses, so 4 × 250 = 1000 remain.
  EXPECT_EQ(1000u, list().size());
}

}  // namespace
}  // namespace ipfilter
