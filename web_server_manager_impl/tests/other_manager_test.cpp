// The other web server manager. Each test lays out the command and install
// directory in a temporary directory, which is also the working directory
// (the sites database and the monitor's list file are relative to it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "utility/CppSQLite3DB.h"
#include "web_server_manager_impl/COtherManager.h"
#include "web_server_manager_impl/other_files.h"

namespace {

using Names = std::vector<std::string>;
using test_support::TempDir;

// Seconds in one day. The site tests move now_ by whole days from kDay0, so kDay0 + 4 * kDay is
// 345600 seconds past the starting time.
const long long kDay = 86400;
// The clock's starting value for every test. rows() shows stored times as plain decimal text,
// through at().
const long long kDay0 = 1700000000;

// Records each call as one line of bracketed words in restart.calls beside
// itself; restart.mode picks how it ends.
const char kFakeRestart[] = R"SH(#!/bin/sh
here=${0%/*}
{ for word in "$@"; do printf '[%s]' "$word"; done; echo; } >>"$here/restart.calls"
case $(cat "$here/restart.mode" 2>/dev/null) in
  fail) exit 3 ;;
  fail-disable) [ "$1" = -disable ] && exit 3 ;;
  signal) kill -KILL $$ ;;
esac
exit 0
)SH";

// The mode 0755 lets the manager execute the written script directly.
void write_program(const TempDir& dir, const std::string& relative, const std::string& text) {
  dir.write(relative, text);
  ::chmod(dir.file(relative).c_str(), 0755);
}

// Each test gets its own directory laid out as an install: config/other holds the site files, and
// version_control names the directory itself, so dir_/Restart is the command that runs.
class OtherManagerTest : public ::testing::Test {
 protected:
  OtherManagerTest() : dir_(true) {
    dir_.make_dirs("config/other");
    dir_.make_dirs("fallback");
    dir_.write("version_control", dir_.path() + "\n");
    write_program(dir_, "Restart", kFakeRestart);
    // fallback/Restart is the copy run when version_control names no directory.
    write_program(dir_, "fallback/Restart", kFakeRestart);
  }

  // A manager whose places are all in the test's directory.
  COtherManager& manager() {
    // The manager is built on first use and kept for the rest of the test. A test can therefore
    // change version_control or redirect.cfg first, and then check that later calls read them
    // again.
    if (manager_ == nullptr) {
      COtherManager::Env env;
      env.version_file = dir_.file("version_control");
      env.default_command_dir = dir_.file("fallback");
      // Beside each log line goes whether restart.calls already existed. The fake script creates
      // that file, so false on the first entry means the line was logged before any command ran.
      env.system_log = [this](const std::string& text) {
        logged_.push_back(text);
        calls_when_logged_.push_back(dir_.exists("restart.calls"));
      };
      // now_ is read at every call, so assigning now_ between enumerations moves the manager's
      // clock.
      env.now = [this] { return static_cast<std::time_t>(now_); };
      manager_.reset(new COtherManager(env));
    }
    return *manager_;
  }

  // The cases that run no command expect an empty string here.
  std::string calls() const { return dir_.read("restart.calls"); }

  // The monitor's current list.
  void report(const Names& names) {
    // A comment line heads the list, and the tests expect it never to appear as a site name.
    std::string text = "# current sites\n";
    for (const std::string& name : names) text += name + "\n";
    dir_.write("config/other/other_websites.txt", text);
  }

  // The table's rows as "name=time", in name order.
  Names rows() {
    // The database is opened directly, not through the manager. Ordering by name and then id puts
    // repeated names next to each other, so a second row for a name would show.
    CppSQLite3DB db;
    db.open(dir_.file("config/other/other_website.db").c_str());
    Names out;
    CppSQLite3Query query =
        db.execQuery("select name, last_time from other_website order by name, id;");
    for (; !query.eof(); query.nextRow())
      out.push_back(std::string(query.getStringField(0)) + "=" + query.getStringField(1));
    return out;
  }

  // Times are compared as the decimal text stored in last_time.
  static std::string at(long long time) { return std::to_string(time); }

  TempDir dir_;
  std::unique_ptr<COtherManager> manager_;
  long long now_ = kDay0;
  Names logged_;
  std::vector<bool> calls_when_logged_;
};

TEST_F(OtherManagerTest, CommandsRunRestartWithFixedWordsAndJudgeItsExit) {
  struct Case {
    const char* name;
    const char* mode;
    std::function<int(COtherManager&)> call;
    int result;
    const char* calls;
  } cases[] = {
      {"enable", "", [](COtherManager& m) { return m.set_other_status(1); }, 0, "[-enable]\n"},
      {"disable", "", [](COtherManager& m) { return m.set_other_status(0); }, 0, "[-disable]\n"},
      {"status 2", "", [](COtherManager& m) { return m.set_other_status(2); }, 8, ""},
      {"status -1", "", [](COtherManager& m) { return m.set_other_status(-1); }, 8, ""},
      {"enable fails", "fail", [](COtherManager& m) { return m.set_other_status(1); }, 8,
       "[-enable]\n"},
      {"killed by a signal", "signal", [](COtherManager& m) { return m.set_other_status(1); }, 0,
       "[-enable]\n"},
      {"restart", "", [](COtherManager& m) { return m.restart_other(); }, 0,
       "[-disable]\n[-enable]\n"},
      {"restart, disable fails", "fail-disable", [](COtherManager& m) { return m.restart_other(); },
       0, "[-disable]\n[-enable]\n"},
      {"restart fails", "fail", [](COtherManager& m) { return m.restart_other(); }, 24,
       "[-disable]\n[-enable]\n"},
      {"install", "", [](COtherManager& m) { return m.install_other_plugin("last"); }, 0,
       "[-install][last]\n"},
      {"install a number", "", [](COtherManager& m) { return m.install_other_plugin(7); }, 0,
       "[-install][7]\n"},
      {"install text stays one word", "",
       [](COtherManager& m) { return m.install_other_plugin("a b;touch x"); }, 0,
       "[-install][a b;touch x]\n"},
      {"install fails", "fail", [](COtherManager& m) { return m.install_other_plugin("last"); }, 9,
       "[-install][last]\n"},
      {"uninstall", "", [](COtherManager& m) { return m.uninstall_other_plugin(); }, 0,
       "[-uninstall]\n"},
      {"uninstall fails", "fail", [](COtherManager& m) { return m.uninstall_other_plugin(); }, 9,
       "[-uninstall]\n"},
  };
  // Each case starts with no record and its own mode, so calls() shows only that case's
  // invocations.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ::unlink(dir_.file("restart.calls").c_str());
    dir_.write("restart.mode", row.mode);
    logged_.clear();
    calls_when_logged_.clear();
    // In these cases a script killed by a signal still yields 0. A restart whose disable alone
    // fails also yields 0, and only the fail mode, where both steps fail, gives 24.
    EXPECT_EQ(row.result, row.call(manager()));
    EXPECT_EQ(row.calls, calls());
    // "a b;touch x" reached the script as one bracketed word, and no file x was created, so the
    // text never passed through a shell.
    EXPECT_FALSE(dir_.exists("x"));
    // Every command is logged, before it runs.
    std::string expected_calls = row.calls;
    // Each command logs one line, so the newlines in the expected record give the count: restart's
    // two lines mean two log entries.
    std::size_t commands = std::count(expected_calls.begin(), expected_calls.end(), '\n');
    ASSERT_EQ(commands, logged_.size());
    if (commands > 0) {
      // false means restart.calls did not exist yet, so the first command was logged before it
      // ran.
      EXPECT_FALSE(calls_when_logged_[0]);
    }
  }
  logged_.clear();
  // The logged text is the full path of Restart followed by its words, joined by single spaces.
  manager().install_other_plugin("last");
  EXPECT_EQ(Names{dir_.path() + "/Restart -install last"}, logged_);
}

TEST_F(OtherManagerTest, CommandDirectoryIsReadAfreshForEveryCommand) {
  dir_.make_dirs("moved");
  write_program(dir_, "moved/Restart", kFakeRestart);
  ASSERT_EQ(0, manager().set_other_status(1));
  EXPECT_EQ("[-enable]\n", calls());

  // The line ends in a carriage return, yet the call lands in moved/restart.calls, so the
  // directory name is taken without the \r.
  dir_.write("version_control", dir_.file("moved") + "\r\n");
  ASSERT_EQ(0, manager().set_other_status(0));
  EXPECT_EQ("[-disable]\n", dir_.read("moved/restart.calls"));

  // No directory named: the default one. The install directory is empty
  // too, so an install fails at once.
  dir_.write("version_control", "");
  ASSERT_EQ(0, manager().uninstall_other_plugin());
  EXPECT_EQ("[-uninstall]\n", dir_.read("fallback/restart.calls"));
  // Exit 9 comes back without anything running, since fallback's record still shows only the
  // uninstall.
  EXPECT_EQ(9, manager().install_other_plugin("last"));
  EXPECT_EQ("[-uninstall]\n", dir_.read("fallback/restart.calls"));
}

TEST(OtherFilesTest, VersionFileGivesOnlyAWholeFirstLine) {
  TempDir dir;
  // 259 bytes plus a newline come to exactly 260, the buffer size used below.
  std::string long_dir = "/" + std::string(258, 'd');  // 259 bytes
  struct Case {
    const char* name;
    std::string content;
    int count;
    std::string line;
  } cases[] = {
      {"plain", "/opt/agent\n", 11, "/opt/agent"},
      {"carriage return", "/opt/agent\r\n", 12, "/opt/agent"},
      {"no line end", "/opt/agent", 10, "/opt/agent"},
      {"empty", "", 0, ""},
      {"longest line that fits", long_dir + "\n", 260, long_dir},
      {"line fills the buffer", long_dir + "x", 260, ""},
      {"file beyond the buffer", long_dir + "xyz\n", -1, ""},
  };
  // readfilttobyte gives the byte count, or -1 when the file is longer than the buffer.
  // first_line_within gives a line only when the line ends within the limit. A newline, or the end
  // of a shorter file, counts as the end. An unterminated 260-byte file fills the buffer and gives
  // "".
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    dir.write("version_control", row.content);
    char buffer[260];
    EXPECT_EQ(row.count,
              other::readfilttobyte(dir.file("version_control").c_str(), buffer, sizeof buffer));
    EXPECT_EQ(row.line, other::first_line_within(dir.file("version_control"), 260));
  }
  // A missing file gives 0 bytes and an empty line, the same as an empty file.
  char buffer[8];
  EXPECT_EQ(0, other::readfilttobyte(dir.file("missing").c_str(), buffer, sizeof buffer));
  EXPECT_EQ("", other::first_line_within(dir.file("missing"), 260));
}

// Only the first line is searched for ":5835", and the marker must end by byte 254. With 249 a's
// the marker ends at byte 254 and passes, and with 250 a's it ends at 255 and fails. ":58350"
// passes because the marker is matched as text.
TEST_F(OtherManagerTest, RedirectFirstLineTellsWhetherInstalled) {
  struct Case {
    const char* name;
    std::string content;
    bool installed;
  } cases[] = {
      {"after an address", "127.0.0.1:5835\n", true},
      {"second line only", "listen 80\n127.0.0.1:5835\n", false},
      {"other port", "127.0.0.1:58350\n", true},
      {"empty", "", false},
      {"ends at byte 254", std::string(249, 'a') + ":5835\n", true},
      {"ends at byte 255", std::string(250, 'a') + ":5835\n", false},
      {"long line, mark first", ":5835" + std::string(300, 'a'), true},
      {"long line, mark late", std::string(300, 'a') + ":5835", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    dir_.write("config/other/redirect.cfg", row.content);
    EXPECT_EQ(row.installed, manager().is_other_filter_install());
  }
  ::unlink(dir_.file("config/other/redirect.cfg").c_str());
  EXPECT_FALSE(manager().is_other_filter_install());
  // Each check logs its own name, even when the file is missing.
  EXPECT_EQ("is_other_filter_install", logged_.back());
}

TEST_F(OtherManagerTest, InitRunsMontOnlyWhenInstalledAndLogsAfterwards) {
  test_support::RunLogCapture log;
  // With no global configuration registered, init still returns 0, logs the failed lookup and runs
  // no command.
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjGlobalConfig);
  EXPECT_EQ(0, manager().init(nullptr));
  EXPECT_TRUE(log.saw("从全局环境中取得Zelmor全局配置文件设置的对象失败"));
  EXPECT_FALSE(dir_.exists("restart.calls"));

  dir_.write("config/other/redirect.cfg", "0.0.0.0:5835\n");
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(dir_.path());
  ASSERT_TRUE(ec::succeeded(
      fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config)));
  logged_.clear();
  calls_when_logged_.clear();
  EXPECT_EQ(0, manager().init(nullptr));
  // The configuration is unregistered straight after init, because the local config object dies at
  // the end of the test.
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjGlobalConfig);
  EXPECT_EQ("[-mont]\n", calls());
  // Unlike the other commands, -mont is logged after it runs: restart.calls exists by the time the
  // second line is logged.
  ASSERT_EQ(2u, logged_.size());
  EXPECT_EQ(dir_.path() + "/Restart -mont", logged_[1]);
  EXPECT_TRUE(calls_when_logged_[1]);
}

TEST_F(OtherManagerTest, ReleaseKillsRestartByName) {
  write_program(dir_, "bin/killall",
                "#!/bin/sh\nprintf '[%s]' \"$@\" >\"${0%/*}/killall.args\"\nexit 3\n");
  // A killall placed first on PATH records its arguments and exits 3. PATH is restored right after
  // release.
  std::string path = std::getenv("PATH");
  ::setenv("PATH", (dir_.file("bin") + ":" + path).c_str(), 1);
  int status = manager().release();
  ::setenv("PATH", path.c_str(), 1);
  // release gives the raw wait status, so exit code 3 shows as 3 << 8 = 768.
  EXPECT_EQ(3 << 8, status);
  EXPECT_EQ("[Restart]", dir_.read("bin/killall.args"));
}

TEST_F(OtherManagerTest, StandInRestartLogsItsArgumentsAndFails) {
  // The script from the source tree's tools directory replaces the fake one. It writes its
  // bracketed arguments to runlog/restart.log and fails, so enable gives 8 and install gives 9.
  write_program(dir_, "Restart",
                test_support::read_file(AGENT_SOURCE_DIR "/web_server_manager_impl/tools/Restart"));
  EXPECT_EQ(8, manager().set_other_status(1));
  EXPECT_EQ(9, manager().install_other_plugin("last"));
  std::string log = dir_.read("runlog/restart.log");
  EXPECT_NE(std::string::npos, log.find("[-enable]\n")) << log;
  EXPECT_NE(std::string::npos, log.find("[-install][last]\n")) << log;
}

TEST_F(OtherManagerTest, SitesAreRememberedForThreeDays) {
  // out starts with an entry to show that the enumeration replaces its contents rather than
  // appending.
  Names out{"stale"};
  report({"a.test", "b.test"});
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ((Names{"a.test", "b.test"}), out);

  now_ = kDay0 + kDay;
  report({"a.test"});
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ((Names{"a.test", "b.test"}), out);
  // a.test's time moves to the new now. b.test is missing from the list, so it keeps its first
  // time but is still returned from the table.
  EXPECT_EQ((Names{"a.test=" + at(kDay0 + kDay), "b.test=" + at(kDay0)}), rows());

  now_ = kDay0 + 3 * kDay;  // exactly three days: still listed
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ((Names{"a.test", "b.test"}), out);

  // Four days past b.test's time is more than three days, so its row is deleted and it drops out
  // of the result.
  now_ = kDay0 + 4 * kDay;
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ(Names{"a.test"}, out);
  EXPECT_EQ(Names{"a.test=" + at(now_)}, rows());

  // A time in the future stays.
  CppSQLite3DB db;
  db.open(dir_.file("config/other/other_website.db").c_str());
  // A row is added by hand whose time is ten days ahead. The expiry check drops only rows older
  // than three days, so this one is listed.
  db.execDML(("insert into other_website(name,last_time) values ('z.test','" +
              at(now_ + 10 * kDay) + "');")
                 .c_str());
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ((Names{"a.test", "z.test"}), out);
}

TEST_F(OtherManagerTest, EachNameHasOneRowWithItsLatestTime) {
  Names out;
  // The current list is returned as given, with the duplicate kept and the empty line dropped. The
  // table holds only one row per name.
  report({"a.test", "b.test", "a.test", ""});
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ((Names{"a.test", "b.test", "a.test"}), out);
  now_ = kDay0 + 60;
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ((Names{"a.test", "b.test", "a.test"}), out);
  EXPECT_EQ((Names{"a.test=" + at(now_), "b.test=" + at(now_)}), rows());
}

TEST_F(OtherManagerTest, EmptyListAndEmptyTableGiveNothing) {
  Names out{"stale"};
  report({});
  EXPECT_EQ(0, manager().enum_other_website(out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(rows().empty());
}

TEST_F(OtherManagerTest, FailedInsertLosesNoRememberedSite) {
  Names out;
  report({"a.test", "b.test"});
  ASSERT_EQ(0, manager().enum_other_website(out));
  {
    CppSQLite3DB db;
    db.open(dir_.file("config/other/other_website.db").c_str());
    // The trigger aborts any insert of boom.test, so this enumeration's write to the table fails
    // partway through.
    db.execDML(
        "create trigger refuse before insert on other_website when new.name = 'boom.test' "
        "begin select raise(abort, 'refused'); end;");
  }
  now_ = kDay0 + kDay;
  report({"c.test", "boom.test"});
  test_support::RunLogCapture log;
  EXPECT_EQ(0, manager().enum_other_website(out));
  // The current list comes first, followed by remembered names not in it. The abort also loses
  // c.test, and a and b keep their old times, so the update is stored whole or not at all.
  EXPECT_EQ((Names{"c.test", "boom.test", "a.test", "b.test"}), out);
  EXPECT_EQ((Names{"a.test=" + at(kDay0), "b.test=" + at(kDay0)}), rows());
  EXPECT_TRUE(log.saw("refused"));
}

TEST_F(OtherManagerTest, DroppedSitesAreVacuumedAway) {
  {
    CppSQLite3DB db;
    db.open(dir_.file("config/other/other_website.db").c_str());
    db.execDML(
        "create table other_website (id integer primary key autoincrement, name text, "
        "last_time text);");
    db.execDML("begin;");
    CppSQLite3Statement insert =
        db.compileStatement("insert into other_website(name,last_time) values (?,?);");
    // 500 rows with names of about 200 bytes, all five days old, so expiring them frees many
    // pages.
    for (int i = 0; i < 500; ++i) {
      insert.bind(1, (std::to_string(i) + std::string(200, 'n')).c_str());
      insert.bind(2, at(kDay0 - 5 * kDay).c_str());
      insert.execDML();
    }
    insert.finalize();
    db.execDML("commit;");
  }
  Names out;
  report({"a.test"});
  ASSERT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ(Names{"a.test"}, out);
  EXPECT_EQ(Names{"a.test=" + at(kDay0)}, rows());
  CppSQLite3DB db;
  db.open(dir_.file("config/other/other_website.db").c_str());
  // No free pages remain, so the file was vacuumed after the old rows were deleted.
  EXPECT_EQ(0, db.execScalar("pragma freelist_count;"));
}

TEST_F(OtherManagerTest, UnopenableDatabaseGivesCurrentListAndIsRetried) {
  // A directory at the database path keeps the database from opening.
  dir_.make_dirs("config/other/other_website.db");
  report({"a.test"});
  Names out;
  test_support::RunLogCapture log;
  // The result is -1, yet out still holds the current list.
  EXPECT_EQ(-1, manager().enum_other_website(out));
  EXPECT_EQ(Names{"a.test"}, out);

  ASSERT_EQ(0, ::rmdir(dir_.file("config/other/other_website.db").c_str()));
  // Once the path is free, the next call creates and fills the table, so each call tries to open
  // the database again.
  EXPECT_EQ(0, manager().enum_other_website(out));
  EXPECT_EQ(Names{"a.test=" + at(kDay0)}, rows());
}

}  // namespace
