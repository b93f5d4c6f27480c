/*
 * Tests CSecModelIpFilter against a FakeKernelFilter and a temporary directory. Each test builds
 * the module over a rule file and a state file under sec_policy, opens it (one test calls init
 * first) and drives its rule set through rules(). It then checks the fake kernel's sets and
 * switches, the bytes on disk and the lines RunLogCapture caught. The fixture's members are built
 * in declaration order, so dir_, kernel_ and log_ exist before module_ takes paths and a kernel
 * reference from them. Together the tests fix how a bad or newer-format rule file is loaded, kept
 * and rewritten, what survives a close and reopen, and that expiry of temporary entries runs with
 * no caller.
 */
#include "platform/ipfilter/CSecModelIpFilter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipfilter/CRuleFile.h"
#include "platform/ipfilter/tests/FakeKernelFilter.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"

namespace ipfilter {
namespace {

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest()
      : module_(dir_.file("sec_policy/ip_blacklist.pol"), dir_.file("sec_policy/ip_filter.state"),
                kernel_) {
    // This runs after module_ is constructed, so the module's constructor must not need sec_policy
    // to exist; only open, called later in each test, finds it there.
    dir_.make_dirs("sec_policy");
  }
  // Passes a null buffer of zero capacity and reads back only the byte size the query writes into
  // size, then divides by sizeof(rpc::IpScope) to get an entry count; for example, 2 entries give
  // 2 * sizeof(rpc::IpScope) bytes and so 2.
  unsigned int count(int (IIpRuleSet::*query)(void*, unsigned int, unsigned int&)) {
    unsigned int size = 0;
    (module_.rules()->*query)(nullptr, 0, size);
    return size / sizeof(rpc::IpScope);
  }

  // Declared first so it is built before module_, which takes its file paths from it, and
  // destroyed after module_.
  test_support::TempDir dir_;
  FakeKernelFilter kernel_;
  // Holds every log line written during the test; tests check how many there are and what text
  // they carry.
  test_support::RunLogCapture log_;
  CSecModelIpFilter module_;
};

// The middle line is not a range, so two entries load and the bad line is logged with its line
// number. A second log line names the .malformed- copy that open keeps before it rewrites the
// file.
TEST_F(ModuleTest, OpenLoadsTheRuleFileAndLogsEachBadLine) {
  dir_.write("sec_policy/ip_blacklist.pol", "10.0.0.1-10.0.0.5\nnot a range\n10.0.1.1\n");
  ASSERT_EQ(0, module_.init());
  ASSERT_EQ(0, module_.open());
  EXPECT_EQ(2u, count(&IIpRuleSet::query_persis));
  // 0x0A000003 lies inside the loaded range 0x0A000001-0x0A000005, so the persistent kernel set
  // must match it.
  EXPECT_TRUE(kernel_.member(KernelSet::kPersis, 0x0A000003u));
  EXPECT_TRUE(kernel_.filter_on && kernel_.persis_on);  // no state file: both on
  ASSERT_EQ(2u, log_.lines().size());
  EXPECT_NE(std::string::npos, log_.lines()[0].find("ip_blacklist.pol line 2"));
  EXPECT_NE(std::string::npos, log_.lines()[1].find("ip_blacklist.pol.malformed-"))
      << "kept before the file is written anew at open";
}

TEST_F(ModuleTest, OpenWritesTheFileWholeInTheCurrentFormat) {
  // A file of an earlier build with a journal, and one of a later format.
  dir_.write("sec_policy/ip_blacklist.pol",
             "# persistent IP blacklist: one range first-last per line\n10.0.0.1-10.0.0.5\n"
             "10.0.1.1\n+ 10.0.2.1-10.0.2.2 ;\n- 10.0.0.1-10.0.0.5 ;\n");
  ASSERT_EQ(0, module_.open());
  EXPECT_EQ(
      "# ip-blacklist-rules v2\n"
      "# one range a.b.c.d-e.f.g.h per line, then journal lines\n"
      "# \"+ range ;\" (added) and \"- range ;\" (removed), in order\n"
      "10.0.1.1-10.0.1.1\n10.0.2.1-10.0.2.2\n",
      dir_.read("sec_policy/ip_blacklist.pol"));
  ASSERT_EQ(0, module_.close());

  // A v3 header is refused whole: nothing loads, the refusal is logged, and the file stays byte
  // for byte as it was found.
  const std::string later = "# ip-blacklist-rules v3\n10.0.0.1-10.0.0.5\n";
  dir_.write("sec_policy/ip_blacklist.pol", later);
  ASSERT_EQ(0, module_.open());
  EXPECT_EQ(0u, count(&IIpRuleSet::query_persis));
  EXPECT_TRUE(log_.saw("format v3 is newer than this reader (v2)"));
  EXPECT_EQ(later, dir_.read("sec_policy/ip_blacklist.pol")) << "never replaced";
}

// A persistent entry (timeout 0) and a temporary one (timeout 300) are added and saved, and persis
// is stopped before close. The reopen must restore only the persistent entry, with the filter
// still on but persis off.
TEST_F(ModuleTest, PersistentEntriesAndSwitchesSurviveARestart) {
  ASSERT_EQ(0, module_.open());  // no rule file: an empty list
  EXPECT_EQ(0u, count(&IIpRuleSet::query_all));
  IIpRuleSet* rules = module_.rules();
  const rpc::IpScope persistent{0x0A000001u, 0x0A000009u, 0};
  const rpc::IpScope temporary{0x0B000001u, 0x0B000001u, 300};
  ASSERT_EQ(0, rules->add_scope(&persistent));
  ASSERT_EQ(0, rules->add_scope(&temporary));
  ASSERT_EQ(0, rules->save_persis(dir_.file("sec_policy/ip_blacklist.pol").c_str()));
  ASSERT_EQ(0, rules->stop_persis());
  ASSERT_EQ(0, module_.close());
  // After close the rule set pointer is still valid, but every change is refused with kIpfNotOpen.
  EXPECT_EQ(kIpfNotOpen, rules->add_scope(&persistent));

  // Emptying the fake kernel means whatever the second open puts there can only come from the rule
  // file and the state file.
  kernel_.temp.clear();
  kernel_.persis.clear();
  ASSERT_EQ(0, module_.open());
  EXPECT_EQ(1u, count(&IIpRuleSet::query_persis));
  EXPECT_EQ(0u, count(&IIpRuleSet::query_temp));  // temporary entries do not outlive the process
  EXPECT_TRUE(kernel_.member(KernelSet::kPersis, 0x0A000005u));
  EXPECT_TRUE(kernel_.filter_on);
  EXPECT_FALSE(kernel_.persis_on);
  // Files that the module itself wrote must load without a single logged complaint.
  EXPECT_TRUE(log_.lines().empty());
}

// A 1-second entry is polled for in the fake kernel every 50 ms, for up to 5 seconds. No rule-set
// call is made meanwhile, so only the module's own thread can take it out.
TEST_F(ModuleTest, TheExpiryThreadRemovesTemporaryEntriesWithoutCallers) {
  ASSERT_EQ(0, module_.open());
  const rpc::IpScope temporary{0x0B000001u, 0x0B000001u, 1};
  ASSERT_EQ(0, module_.rules()->add_scope(&temporary));
  // Poll the fake kernel (not the rule set, whose queries expire by themselves).
  for (int i = 0; i < 100 && kernel_.member(KernelSet::kTemp, 0x0B000001u); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(kernel_.member(KernelSet::kTemp, 0x0B000001u));
  module_.release();
}

// The second line's first address is above its last, so this file cannot be loaded whole.
TEST_F(ModuleTest, AFileWithLinesItCouldNotLoadIsKeptBesideItBeforeItsFirstRewrite) {
  const std::string found = "10.0.0.1-10.0.0.5\n10.0.0.7-10.0.0.6 garbage\n10.0.1.1\n";
  dir_.write("sec_policy/ip_blacklist.pol", found);
  dir_.write("sec_policy/ip_blacklist.pol.tmpQ1w2E3", std::string(4096, '1'));  // a killed write
  ASSERT_EQ(0, module_.open());
  EXPECT_FALSE(dir_.exists("sec_policy/ip_blacklist.pol.tmpQ1w2E3"));
  EXPECT_TRUE(log_.saw("ip_blacklist.pol.tmp*"));

  const std::string path = dir_.file("sec_policy/ip_blacklist.pol");
  // Two add-and-save rounds rewrite the file twice. The .malformed- copy must be made only once,
  // before the first rewrite, and must keep the file's original text.
  for (uint32_t last = 1; last <= 2; ++last) {
    const rpc::IpScope added{0x0B000000u + last, 0x0B000000u + last, 0};
    ASSERT_EQ(0, module_.rules()->add_scope(&added));
    ASSERT_EQ(0, module_.rules()->save_persis(path.c_str()));
  }
  std::vector<std::string> kept;
  DIR* listing = ::opendir(dir_.file("sec_policy").c_str());
  while (const dirent* entry = ::readdir(listing))
    if (std::string(entry->d_name).find(".malformed-") != std::string::npos)
      kept.push_back(entry->d_name);
  ::closedir(listing);
  ASSERT_EQ(1u, kept.size()) << "one copy, before the first rewrite only";
  EXPECT_EQ(found, dir_.read("sec_policy/" + kept[0]));
  EXPECT_TRUE(log_.saw(kept[0]));
  EXPECT_EQ(4u, CRuleFile::load(path).ranges.size());
}

// The rule directory does not exist here, so open must create it with mode 0700, giving access to
// its owner only.
TEST_F(ModuleTest, OpenMakesAMissingRuleDirectoryForRootOnly) {
  CSecModelIpFilter module(dir_.file("fresh/ip_blacklist.pol"), dir_.file("fresh/ip_filter.state"),
                           kernel_);
  ASSERT_EQ(0, module.open());
  struct stat st;
  ASSERT_EQ(0, ::stat(dir_.file("fresh").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
}

// Drops the capabilities that let root read any file, so that file modes
// hold for this process as for anyone else.
bool drop_file_read_override() {
  // Version 3 capability data spans two 32-bit words, so cap / 32 picks the word and cap % 32 the
  // bit. Clearing the bit in both the effective and permitted sets drops that capability for the
  // rest of the process.
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Root is needed because mode 0200 stops root from reading only once the override is dropped. The
// work runs in a forked child so the dropped capabilities end with it, and each failed step exits
// with its own code.
TEST_F(ModuleTest, ARuleFileThatCannotBeReadIsNeverReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to drop its read override";
  const std::string path = dir_.file("sec_policy/ip_blacklist.pol");
  const std::string earlier = "# bans of the last ten years\n10.0.0.1-10.0.0.5\n10.0.1.1\n";
  dir_.write("sec_policy/ip_blacklist.pol", earlier);
  ASSERT_EQ(0, ::chmod(path.c_str(), 0200));  // its owner (root) may write it, not read it

  // In a child, which alone gives up reading what it may not.
  const pid_t child = ::fork();
  if (child == 0) {
    if (!drop_file_read_override()) ::_exit(10);
    if (module_.open() != 0) ::_exit(11);
    const rpc::IpScope added{0x0B000001u, 0x0B000001u, 0};
    if (module_.rules()->add_scope(&added) != 0) ::_exit(12);
    // While the existing file cannot be read, the save must fail with kIpfIo and must not
    // overwrite ranges it never loaded.
    if (module_.rules()->save_persis(path.c_str()) != kIpfIo) ::_exit(13);
    if (!log_.saw("ip_blacklist.pol")) ::_exit(14);
    // Readable again: its ranges join the list and the save goes through.
    if (::chmod(path.c_str(), 0600) != 0) ::_exit(15);
    // Once the file is readable, the save takes in its two ranges beside the added one, so the
    // persistent list holds three.
    if (module_.rules()->save_persis(path.c_str()) != 0) ::_exit(16);
    unsigned int size = 0;
    module_.rules()->query_persis(nullptr, 0, size);
    ::_exit(size == 3 * sizeof(rpc::IpScope) ? 0 : 17);
  }
  int status = -1;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "step that failed: 10 drop, 11 open, 12 add, 13 refused "
                                       "save, 14 log, 15 chmod, 16 save, 17 ranges";
  // The parent reloads the file itself to confirm the three ranges reached the disk.
  const CRuleFile::Contents after = CRuleFile::load(path);
  EXPECT_EQ(3u, after.ranges.size()) << dir_.read("sec_policy/ip_blacklist.pol");
}

}  // namespace
}  // namespace ipfilter
