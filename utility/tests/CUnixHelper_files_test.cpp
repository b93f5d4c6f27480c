/*
 * Tests CUnixHelper's install-path lookup, its copy and replace helpers, and CAtomicFile, each
 * against a fresh TempDir. Outcomes are judged by file contents, permission bits, inode numbers
 * and the exact set of names left in the directory. That last check shows no temporary file
 * survives either success or failure. CopyTest fixes the umask at 022 for every test so created
 * modes are predictable. A forked child carries the file-size limit so the test runner itself is
 * unaffected.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "test_support/TempDir.h"
#include "utility/CAtomicFile.h"
#include "utility/CUnixHelper.h"

namespace {

using test_support::TempDir;
using utility::CUnixHelper;

// Every name in dir except "." and ".."; an empty set when the directory cannot be opened.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return names;
  while (struct dirent* entry = ::readdir(handle)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(handle);
  return names;
}

// 0 when stat fails; stat follows symbolic links, so this is the inode of the link's target.
ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  // Keeps only the permission, set-id and sticky bits, dropping the file type.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(InstallDirTest, FirstLineOfVersionFile) {
  struct Row {
    const char* content;  // null: no file
    const char* expected;
  };
  // Only the first line counts and only its '\n' is removed: blanks and a carriage return stay, an
  // empty file gives an empty path, and a missing file gives the built-in default directory.
  const Row rows[] = {
      {"/opt/agent\n", "/opt/agent"},         {"/opt/agent/\n", "/opt/agent/"},
      {"/opt/agent", "/opt/agent"},           {"/opt/a\n/opt/b\n", "/opt/a"},
      {" /opt/agent \r\n", " /opt/agent \r"}, {"", ""},
      {nullptr, "/usr/local/zelmor_agent"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    if (row.content != nullptr) dir.write("version_control", row.content);
    EXPECT_EQ(row.expected, CUnixHelper::get_zelmor_path_from(dir.file("version_control")))
        << (row.content ? row.content : "(missing)");
  }
}

TEST(InstallDirTest, LongLineIsCutAt1022Bytes) {
  TempDir dir;
  dir.write("version_control", std::string(2000, 'd') + "\n");
  // An overlong line is not an error: its first 1022 bytes are returned.
  EXPECT_EQ(std::string(1022, 'd'), CUnixHelper::get_zelmor_path_from(dir.file("version_control")));
}

class CopyTest : public ::testing::Test {
 protected:
  // umask returns the previous mask, which TearDown restores.
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override { ::umask(old_umask_); }

  TempDir dir_;
  mode_t old_umask_ = 0;
};

TEST_F(CopyTest, CopyReplacesDestinationWithFreshMode) {
  std::string content(5000, 'n');
  content += "tail";
  dir_.write("src", content);
  // The old destination is longer and has mode 0600, so the check shows two things: the copy
  // leaves no old tail, and the destination ends with 0644 under umask 022 instead of keeping
  // 0600.
  dir_.write("dst", "old content that is longer than nothing");
  ::chmod(dir_.file("dst").c_str(), 0600);

  ASSERT_TRUE(CUnixHelper::cp_file(dir_.file("src").c_str(), dir_.file("dst").c_str()));
  EXPECT_EQ(content, dir_.read("dst"));
  EXPECT_EQ(content, dir_.read("src"));
  EXPECT_EQ(0644u, mode_of(dir_.file("dst")));
  // Only src and dst remain, so no temporary file is left behind.
  EXPECT_EQ((std::set<std::string>{"src", "dst"}), entries(dir_.path()));
}

TEST_F(CopyTest, CopyCreatesMissingDestination) {
  dir_.write("src", "");
  ASSERT_TRUE(CUnixHelper::cp_file(dir_.file("src").c_str(), dir_.file("new").c_str()));
  EXPECT_TRUE(dir_.exists("new"));
  EXPECT_EQ("", dir_.read("new"));
}

TEST_F(CopyTest, FailedCopyKeepsDestinationAndLeavesNoTemporary) {
  dir_.write("dst", "precious");
  dir_.make_dirs("a_dir");
  dir_.write("src", "new");
  struct Row {
    const char* src;
    const char* dst;
  };
  // Each row fails at a different stage. Every time, the destination must keep "precious" and no
  // new directory entry may appear.
  const Row rows[] = {
      {"missing", "dst"},     // source cannot be opened
      {"a_dir", "dst"},       // source cannot be read
      {"src", "a_dir"},       // destination cannot be replaced
      {"src", "no_dir/dst"},  // no directory for the temporary file
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.src) + " -> " + row.dst);
    EXPECT_FALSE(CUnixHelper::cp_file(dir_.file(row.src).c_str(), dir_.file(row.dst).c_str()));
    EXPECT_FALSE(CUnixHelper::replace_file(dir_.file(row.src).c_str(), dir_.file(row.dst).c_str()));
    EXPECT_EQ("precious", dir_.read("dst"));
    EXPECT_EQ((std::set<std::string>{"a_dir", "dst", "src"}), entries(dir_.path()));
  }
  EXPECT_EQ("new", dir_.read("src"));
  // Null paths make both helpers return false.
  EXPECT_FALSE(CUnixHelper::cp_file(nullptr, dir_.file("dst").c_str()));
  EXPECT_FALSE(CUnixHelper::replace_file(dir_.file("src").c_str(), nullptr));
}

// A write that stops making progress (here: the file size limit) ends the
// copy; the child process keeps the limit away from the test runner.
TEST_F(CopyTest, WriteFailureKeepsDestination) {
  dir_.write("src", std::string(8000, 'w'));
  dir_.write("dst", "precious");
  // The fork keeps setrlimit and the ignored SIGXFSZ confined to the child.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 100 bytes, far below the 8000-byte source, so the copy must fail partway through.
    struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool copied = CUnixHelper::cp_file(dir_.file("src").c_str(), dir_.file("dst").c_str());
    ::_exit(copied ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  // The child's exit code inverts the result: 0 means cp_file reported failure, which is what is
  // expected.
  EXPECT_EQ(0, WEXITSTATUS(status)) << "cp_file reported success";
  EXPECT_EQ("precious", dir_.read("dst"));
  EXPECT_EQ((std::set<std::string>{"dst", "src"}), entries(dir_.path()));
}

TEST_F(CopyTest, ReplaceMovesTheFile) {
  dir_.write("src", "moved");
  dir_.write("dst", "old");
  ASSERT_TRUE(CUnixHelper::replace_file(dir_.file("src").c_str(), dir_.file("dst").c_str()));
  EXPECT_EQ("moved", dir_.read("dst"));
  EXPECT_FALSE(dir_.exists("src"));
}

TEST_F(CopyTest, FileOntoItselfIsLeftAlone) {
  dir_.write("same", "keep me");
  // here points to ".", so here/same is the same file reached through a symbolic link.
  ASSERT_EQ(0, ::symlink(".", dir_.file("here").c_str()));
  std::string same = dir_.file("same");
  // Two other spellings of the same path; both helpers must succeed and leave the content
  // untouched.
  for (const std::string& same_again : {dir_.path() + "/./same", dir_.file("here/same")}) {
    SCOPED_TRACE(same_again);
    EXPECT_TRUE(CUnixHelper::cp_file(same.c_str(), same_again.c_str()));
    EXPECT_TRUE(CUnixHelper::replace_file(same.c_str(), same_again.c_str()));
    EXPECT_EQ("keep me", dir_.read("same"));
  }
}

// A hard link is another directory entry of the source's file: it is
// replaced like any destination, by a copy of its own.
TEST_F(CopyTest, HardLinkOfTheSourceIsReplaced) {
  dir_.make_dirs("sub");
  for (const char* link : {"dst", "sub/src"}) {
    SCOPED_TRACE(link);
    dir_.write("src", "content");
    ASSERT_EQ(0, ::link(dir_.file("src").c_str(), dir_.file(link).c_str()));
    ASSERT_TRUE(CUnixHelper::cp_file(dir_.file("src").c_str(), dir_.file(link).c_str()));
    // Different inodes show the destination name now holds a new file, while src keeps the
    // original.
    EXPECT_NE(inode_of(dir_.file("src")), inode_of(dir_.file(link)));
    EXPECT_EQ("content", dir_.read(link));
    EXPECT_EQ("content", dir_.read("src"));
    ASSERT_EQ(0, ::unlink(dir_.file(link).c_str()));

    ASSERT_EQ(0, ::link(dir_.file("src").c_str(), dir_.file(link).c_str()));
    // Replacing onto a hard link of src removes src's name and leaves the content under the link's
    // name.
    ASSERT_TRUE(CUnixHelper::replace_file(dir_.file("src").c_str(), dir_.file(link).c_str()));
    EXPECT_FALSE(dir_.exists("src"));
    EXPECT_EQ("content", dir_.read(link));
    ASSERT_EQ(0, ::unlink(dir_.file(link).c_str()));
  }
}

TEST_F(CopyTest, ReplaceOntoLinkToSourceMovesTheFile) {
  dir_.write("src", "content");
  ASSERT_EQ(0, ::symlink("src", dir_.file("link").c_str()));
  // Unlike the same-path cases, a symbolic link to the source counts as a separate destination:
  // the name link is replaced and src disappears.
  ASSERT_TRUE(CUnixHelper::replace_file(dir_.file("src").c_str(), dir_.file("link").c_str()));
  EXPECT_FALSE(dir_.exists("src"));
  EXPECT_EQ("content", dir_.read("link"));
}

}  // namespace

namespace {

using utility::CAtomicFile;

// Only names made of the target, ".tmp" and exactly six letters or digits are removed. Five or
// seven characters, a hyphen, another target or another suffix all stay. The return value counts
// the files removed.
TEST(AtomicFileTest, RemovesTheTemporaryFilesOfItsOwnTargetOnly) {
  TempDir dir;
  const char* removed[] = {"rules.pol.tmpAb12Cd", "rules.pol.tmpzzzzzz"};
  const char* kept[] = {"rules.pol",           "rules.pol.tmpAb12C",  "rules.pol.tmpAb12Cde",
                        "rules.pol.tmpAb-2Cd", "other.pol.tmpAb12Cd", "rules.pol.malformed-1"};
  for (const char* name : removed) dir.write(name, std::string(1000, 'x'));
  for (const char* name : kept) dir.write(name, "x");
  EXPECT_EQ(2, CAtomicFile::remove_stale_temps(dir.file("rules.pol")));
  for (const char* name : removed) EXPECT_FALSE(dir.exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(dir.exists(name)) << name;
}

TEST(AtomicFileTest, SetsTheModeByRuleAndLeavesOnlyTheTarget) {
  TempDir dir;
  // Under umask 022, kExact keeps 0640 as given while kUmask turns 0666 into 0644.
  const mode_t old_mask = ::umask(022);
  std::string error;
  ASSERT_TRUE(
      CAtomicFile::replace(dir.file("exact"), "a\n", 0640, CAtomicFile::ModeRule::kExact, &error))
      << error;
  ASSERT_TRUE(CAtomicFile::replace(dir.file("masked"), std::string(200000, 'b'), 0666,
                                   CAtomicFile::ModeRule::kUmask));
  // A name so long that "<name>.tmpXXXXXX" would not fit in a directory entry.
  const std::string long_name(NAME_MAX - 2, 'n');
  // Must succeed even though the usual temporary name could not be created beside it.
  ASSERT_TRUE(CAtomicFile::replace(dir.file(long_name), "c", 0600, CAtomicFile::ModeRule::kExact));
  ::umask(old_mask);

  struct stat info;
  ASSERT_EQ(0, ::stat(dir.file("exact").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  ASSERT_EQ(0, ::stat(dir.file("masked").c_str(), &info));
  EXPECT_EQ(0644u, info.st_mode & 07777);
  EXPECT_EQ(std::string(200000, 'b'), dir.read("masked"));
  // Exactly the three targets remain; no temporary survives, even for the long name.
  EXPECT_EQ((std::set<std::string>{"exact", "masked", long_name}), entries(dir.path()));
}

TEST(AtomicFileTest, KeepTargetTakesTheReplacedFilesOwnerAndMode) {
  TempDir dir;
  dir.write("kept", "old");
  ASSERT_EQ(0, ::chmod(dir.file("kept").c_str(), 0604));
  // Changing the owner to other ids needs root; otherwise only the mode is checked.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(dir.file("kept").c_str(), 4321, 4322));
  }
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(
      CAtomicFile::replace(dir.file("kept"), "new", 0666, CAtomicFile::ModeRule::kKeepTarget));
  // With no existing file to copy from, kKeepTarget applies the umask instead: 0666 becomes 0644.
  ASSERT_TRUE(
      CAtomicFile::replace(dir.file("fresh"), "new", 0666, CAtomicFile::ModeRule::kKeepTarget));
  ::umask(old_mask);
  struct stat info;
  ASSERT_EQ(0, ::stat(dir.file("kept").c_str(), &info));
  EXPECT_EQ(0604u, info.st_mode & 07777);
  if (root) {
    EXPECT_EQ(4321u, info.st_uid);
    EXPECT_EQ(4322u, info.st_gid);
  }
  EXPECT_EQ("new", dir.read("kept"));
  ASSERT_EQ(0, ::stat(dir.file("fresh").c_str(), &info));
  EXPECT_EQ(0644u, info.st_mode & 07777);
}

TEST(AtomicFileTest, AnAbandonedOrFailedWriteKeepsTheOldFile) {
  TempDir dir;
  dir.write("target", "old");
  {
    // Destroyed without a commit: the old file stays and no temporary remains.
    CAtomicFile file(dir.file("target"));
    ASSERT_TRUE(file.begin(0644, CAtomicFile::ModeRule::kExact));
    ASSERT_TRUE(file.write("new"));
  }  // never committed
  std::string error;
  EXPECT_FALSE(CAtomicFile::replace(dir.file("missing/target"), "x", 0644,
                                    CAtomicFile::ModeRule::kExact, &error));
  // The error text names the path that failed.
  EXPECT_NE(std::string::npos, error.find("missing/target")) << error;
  EXPECT_EQ("old", dir.read("target"));
  EXPECT_EQ(std::set<std::string>{"target"}, entries(dir.path()));
}

}  // namespace
