/*
 * Tests the machine id file under kMachineIdDir. get_machineId_impl keeps a file of exactly 32
 * bytes, and otherwise makes a 32-character lower-case hex id and persists it. read_machineId and
 * write_machineId read and replace the file. Each test starts from PrivateEtcTest's emptied
 * overlay of /etc. Write failures are forced in two ways: a file size limit that cuts a write
 * short, and a small tmpfs mounted over the directory and then filled.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "cloud_center/machine_id.h"
#include "cloud_center/tests/identity_test_env.h"
#include "test_support/TempDir.h"

namespace identity_test {
namespace {

// An id made by the code, rather than one read back from the file, has exactly this form.
bool is_lower_hex_id(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Lists a directory without "." and ".."; a directory that cannot be opened gives an empty list.
std::vector<std::string> entries(const char* dir) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(dir)) {
    while (const dirent* entry = ::readdir(listing))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    ::closedir(listing);
  }
  return names;
}

class MachineIdTest : public PrivateEtcTest {};

TEST_F(MachineIdTest, OnlyAThirtyTwoByteFileIsKept) {
  const std::string kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZ-+ !@#";  // any 32 bytes count
  const std::string hex = "0123456789abcdef0123456789abcdef";
  struct Row {
    const char* what;
    bool exists;
    std::string content;
    bool kept;
  };
  // Only the 32-byte row keeps the file's bytes. The 33-byte row shows that a trailing line feed
  // makes the file invalid instead of being trimmed.
  const Row rows[] = {
      {"no file", false, "", false},
      {"empty", true, "", false},
      {"31 bytes", true, hex.substr(1), false},
      {"32 bytes", true, kept, true},
      {"33 bytes (id and line feed)", true, hex + "\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    remove_tree(kMachineIdDir);
    if (row.exists) write_file(kMachineIdFile, row.content);

    std::string id;
    EXPECT_TRUE(get_machineId_impl(id));
    if (row.kept) {
      EXPECT_EQ(row.content, id);
    } else {
      EXPECT_TRUE(is_lower_hex_id(id)) << id;
    }
    // Whether the id was kept or made, the file afterwards holds exactly that id and the directory
    // has mode 0755.
    EXPECT_EQ(id, test_support::read_file(kMachineIdFile));
    struct stat dir;
    ASSERT_EQ(0, ::stat(kMachineIdDir, &dir));
    EXPECT_EQ(0755u, dir.st_mode & 07777);

    std::string again;
    EXPECT_TRUE(get_machineId_impl(again));
    EXPECT_EQ(id, again) << "a persisted id is never replaced";
  }
}

TEST_F(MachineIdTest, ReadLeavesTheIdAloneWithoutAValidFile) {
  for (const char* content : {"", "short", "0123456789abcdef0123456789abcdef\n"}) {
    SCOPED_TRACE(content);
    write_file(kMachineIdFile, content);
    std::string id = "before";
    EXPECT_FALSE(read_machineId(id));
    EXPECT_EQ("before", id);
  }
  remove_tree(kMachineIdDir);
  std::string id = "before";
  EXPECT_FALSE(read_machineId(id));
  EXPECT_EQ("before", id);
}

// While it lives, writes past `bytes` into any file fail with EFBIG (the
// signal that would end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Only the soft limit is lowered and the hard limit stays as read, so the destructor can put
    // the saved limits back unchanged.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  sighandler_t handler_;
  rlimit old_;
};

TEST_F(MachineIdTest, AShortWriteFailsAndKeepsTheOldIdWhole) {
  const std::string old_id = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(write_machineId(old_id));
  {
    // 16 bytes is half an id, so writing the new id is cut short.
    FileSizeLimit limit(16);
    EXPECT_FALSE(write_machineId("fedcba9876543210fedcba9876543210"));
  }
  std::string id;
  EXPECT_TRUE(read_machineId(id));
  EXPECT_EQ(old_id, id);
}

// /etc/.markmid on a small file system that a test fills up.
class FullMachineIdDirTest : public MachineIdTest {
 protected:
  void SetUp() override {
    MachineIdTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(0, ::mkdir(kMachineIdDir, 0755));
    ASSERT_EQ(0, ::mount("tmpfs", kMachineIdDir, "tmpfs", 0, "size=64k,mode=0755"))
        << "mounting a small tmpfs on " << kMachineIdDir;
    // mounted_ records the mount, so TearDown detaches only what SetUp mounted, even when SetUp
    // was skipped or failed first.
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(kMachineIdDir, MNT_DETACH);
    MachineIdTest::TearDown();
  }
  void fill() {
    ASSERT_TRUE(test_support::fill_file_system(std::string(kMachineIdDir) + "/filler"));
  }

 private:
  bool mounted_ = false;
};

TEST_F(FullMachineIdDirTest, ANewIdThatCannotBeWrittenIsReportedAndNoFileIsLeft) {
  fill();
  std::string id;
  // Even when persisting fails, the id that was made is still returned in the output.
  EXPECT_FALSE(get_machineId_impl(id));
  EXPECT_TRUE(is_lower_hex_id(id)) << id;
  EXPECT_EQ(std::vector<std::string>{"filler"}, entries(kMachineIdDir))
      << "neither an empty id file nor a temporary file is left";
}

}  // namespace
}  // namespace identity_test
