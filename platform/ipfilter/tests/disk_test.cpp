// Saves that cannot reach the disk: a full file system and a read-only one,
// each a small tmpfs mounted in a mount namespace that the test process
// makes its own before any test runs, so nothing is mounted on the machine.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipfilter/CRuleFile.h"
#include "platform/ipfilter/CSecModelIpFilter.h"
#include "platform/ipfilter/tests/FakeKernelFilter.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "utility/CIpText.h"

namespace ipfilter {
namespace {

// Set by main when the mount namespace cannot be made private; every test then skips, giving this
// text as the reason.
std::string g_skip_reason;

rpc::IpScope range(uint32_t n) {
  return rpc::IpScope{0x0A000000u + n * 4, 0x0A000000u + n * 4 + 2, 0};
}

class DiskTest : public ::testing::Test {
 protected:
  // Mounts a 64 KiB tmpfs with mode 0700 over sec_policy. mounted_ records the mount so that
  // TearDown unmounts only what was actually mounted.
  void SetUp() override {
    if (!g_skip_reason.empty()) GTEST_SKIP() << g_skip_reason;
    dir_.make_dirs("sec_policy");
    ASSERT_EQ(0,
              ::mount("tmpfs", dir_.file("sec_policy").c_str(), "tmpfs", 0, "size=64k,mode=0700"))
        << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    // MNT_DETACH lets the unmount go through even if a file on the tmpfs is still open.
    if (mounted_) ::umount2(dir_.file("sec_policy").c_str(), MNT_DETACH);
  }

  std::string path() const { return dir_.file("sec_policy/ip_blacklist.pol"); }
  // Reloads the file through CRuleFile::load and formats each range as text, for comparison with
  // the list of saves that returned 0.
  std::vector<std::string> on_disk() const {
    std::vector<std::string> texts;
    for (const rpc::IpScope& r : CRuleFile::load(path()).ranges)
      texts.push_back(utility::CIpText::format_range(r.start_ip, r.end_ip));
    return texts;
  }

  test_support::TempDir dir_;
  bool mounted_ = false;
  FakeKernelFilter kernel_;
  test_support::RunLogCapture log_;
};

// The first 20 saves go through before filler takes the remaining space. After each save, the file
// must hold exactly the ranges whose saves succeeded.
TEST_F(DiskTest, OnAFullDiskEverySaveThatSucceedsIsOnDiskAndNoFailedOneIs) {
  CSecModelIpFilter module(path(), dir_.file("sec_policy/ip_filter.state"), kernel_);
  ASSERT_EQ(0, module.open());
  IIpRuleSet* rules = module.rules();
  std::vector<std::string> saved;
  int failures = 0;
  for (uint32_t n = 0; n < 250; ++n) {
    if (n == 20) {
      ASSERT_TRUE(test_support::fill_file_system(dir_.file("sec_policy/filler")));
    }
    const rpc::IpScope added = range(n);
    ASSERT_EQ(0, rules->add_scope(&added));
    const int status = rules->save_persis(path().c_str());
    if (status == 0) {
      saved.push_back(utility::CIpText::format_range(added.start_ip, added.end_ip));
    } else {
      EXPECT_EQ(kIpfIo, status);
      ++failures;
      // Undoing a failed save keeps the in-memory list equal to the file, so a later successful
      // save writes nothing that failed before.
      ASSERT_EQ(0, rules->del_scope(&added));  // what the caller does with a failed save
    }
    SCOPED_TRACE(n);
    ASSERT_EQ(saved, on_disk());
  }
  EXPECT_GT(failures, 0) << "the disk never filled up";
  EXPECT_GE(saved.size(), 20u);
  EXPECT_TRUE(log_.saw("No space left on device"));
}

// After one good save the tmpfs is remounted read-only. The next save must fail with kIpfIo and
// leave only range(1) in the file.
TEST_F(DiskTest, OnAReadOnlyFileSystemSavesFailAndTheFileStays) {
  CSecModelIpFilter module(path(), dir_.file("sec_policy/ip_filter.state"), kernel_);
  ASSERT_EQ(0, module.open());
  const rpc::IpScope first = range(1);
  ASSERT_EQ(0, module.rules()->add_scope(&first));
  ASSERT_EQ(0, module.rules()->save_persis(path().c_str()));
  ASSERT_EQ(0, ::mount(nullptr, dir_.file("sec_policy").c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr))
      << std::strerror(errno);
  const rpc::IpScope second = range(2);
  ASSERT_EQ(0, module.rules()->add_scope(&second));
  EXPECT_EQ(kIpfIo, module.rules()->save_persis(path().c_str()));
  EXPECT_EQ(std::vector<std::string>{"10.0.0.4-10.0.0.6"}, on_disk());
  EXPECT_TRUE(log_.saw("Read-only file system"));
}

}  // namespace
}  // namespace ipfilter

int main(int argc, char** argv) {
  // Each test's tmpfs needs a mount namespace of its own, and marking / recursively private stops
  // those mounts from propagating out. If either step fails, every test skips with the reason.
  if (::unshare(CLONE_NEWNS) != 0) {
    ipfilter::g_skip_reason = std::string("no mount namespace of our own: ") + std::strerror(errno);
  } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ipfilter::g_skip_reason =
        std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
