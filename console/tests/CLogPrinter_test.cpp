/*
 * Runs the logs command end to end. agentctl() parses an argument vector with CCommandLine and
 * runs CConsole against in-memory streams. store() writes a SystemRadLog through CLogStore into a
 * database under a temporary install directory, and the printed lines are compared exactly.
 * watched_agentctl runs the same work in a forked child under an alarm, so a read that blocks on a
 * FIFO ends only the child. Cases cover non-regular files at or beside the database path, a record
 * over three megabytes, newest-first order with --limit, and missing or corrupt databases.
 */
#include "console/CLogPrinter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/CCommandLine.h"
#include "console/CConsole.h"
#include "host/objects/CLogStore.h"
#include "host/objects/host_objects.h"
#include "platform/base/CRpcService.h"
#include "test_support/TempDir.h"

namespace console {
namespace {

struct Outcome {
  // Stays -1 when no exit status was obtained, as when the watched child is killed by a signal.
  int status = -1;
  std::string out;
  std::string err;
};

// agentctl with `argv` (after the program name), through the console.
Outcome agentctl(const std::vector<std::string>& argv) {
  Outcome run;
  CCommandLine::Options options;
  std::string error;
  // Every test here passes --install-dir, so this default directory is never the one read.
  EXPECT_TRUE(CCommandLine::parse(argv, "/nonexistent", options, error)) << error;
  rpc::CRpcService service;
  std::ostringstream out;
  std::ostringstream err;
  CConsole console(*service.factory(), out, err);
  run.status = console.run(options);
  run.out = out.str();
  run.err = err.str();
  return run;
}

const char kDb[] = "runlog/agent_logs.db";

// A generous bound for a command that reads a small database.
const unsigned kWatchdogSeconds = 30;

// agentctl with `argv` in a child process that SIGALRM ends after
// kWatchdogSeconds, so a console that blocks fails the test instead of
// hanging it. The child's output goes through files in `scratch`.
Outcome watched_agentctl(const std::vector<std::string>& argv,
                         const test_support::TempDir& scratch) {
  // The child's output goes through files because its string streams live only in the forked copy.
  // The alarm's default action ends the child, and _exit keeps it from running the test process's
  // exit handlers.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(kWatchdogSeconds);
    Outcome run = agentctl(argv);
    scratch.write("child.out", run.out);
    scratch.write("child.err", run.err);
    ::_exit(run.status);
  }
  Outcome run;
  int raw = 0;
  pid_t done = -1;
  // Retries waitpid when a signal interrupts it.
  do {
    done = pid > 0 ? ::waitpid(pid, &raw, 0) : -1;
  } while (done < 0 && errno == EINTR);
  // Output files are read only after a normal exit; a child killed by the alarm never wrote them.
  if (done != pid || pid < 0) {
    run.err = std::string("fork or wait failed: ") + std::strerror(errno);
  } else if (WIFSIGNALED(raw)) {
    run.err = "ended by signal " + std::to_string(WTERMSIG(raw)) +
              (WTERMSIG(raw) == SIGALRM ? " (still running at the watchdog's limit)" : "");
  } else {
    run.status = WEXITSTATUS(raw);
    run.out = scratch.read("child.out");
    run.err = scratch.read("child.err");
  }
  return run;
}

void store(const std::string& db_path, const std::string& content) {
  // Only content is set, so every other field keeps its default. The store lives only inside this
  // function, before the console reads the file.
  SystemRadLog log;
  log.content = content;
  host::CLogStore store(db_path);
  ASSERT_EQ(ec::kFwOk, store.append(log));
}

// The console's line for a record stored by store().
std::string stored_line(const std::string& json_content) {
  // Matches a record written by store(): every field but content takes the value shown here.
  // json_content must already be JSON-escaped UTF-8.
  return R"({"source":"","time_text":"","reserved_3":0,"log_type":0,"reserved_5":0,"limit":0,)"
         R"("value":0,"content":")" +
         json_content + R"(","report_time":0})" + "\n";
}

// A FIFO named like the database's -journal file is refused too, and the message names the
// journal. A link to a regular database is followed and read, while a link to a FIFO is refused
// under the link's own path.
TEST(CLogPrinterTest, OnlyRegularFilesAreReadAndAFifoNeverBlocks) {
  const struct {
    const char* name;
    std::function<void(const test_support::TempDir&)> lay_out;
    const char* not_regular;  // the refused file below the install dir; null: read
  } rows[] = {
      {"a FIFO as the database",
       [](const test_support::TempDir& dir) {
         ASSERT_EQ(0, ::mkfifo(dir.file(kDb).c_str(), 0600)) << std::strerror(errno);
       },
       "runlog/agent_logs.db"},
      {"a link to a FIFO",
       [](const test_support::TempDir& dir) {
         ASSERT_EQ(0, ::mkfifo(dir.file("pipe").c_str(), 0600)) << std::strerror(errno);
         ASSERT_EQ(0, ::symlink(dir.file("pipe").c_str(), dir.file(kDb).c_str()));
       },
       "runlog/agent_logs.db"},
      {"a FIFO as the journal of a database",
       [](const test_support::TempDir& dir) {
         store(dir.file(kDb), "kept");
         ASSERT_EQ(0, ::mkfifo(dir.file(std::string(kDb) + "-journal").c_str(), 0600))
             << std::strerror(errno);
       },
       "runlog/agent_logs.db-journal"},
      {"a directory as the database", [](const test_support::TempDir& dir) { dir.make_dirs(kDb); },
       "runlog/agent_logs.db"},
      {"a link to a database",
       [](const test_support::TempDir& dir) {
         store(dir.file("elsewhere.db"), "kept");
         ASSERT_EQ(0, ::symlink(dir.file("elsewhere.db").c_str(), dir.file(kDb).c_str()));
       },
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempDir dir;
    dir.make_dirs("runlog");
    row.lay_out(dir);
    Outcome run = watched_agentctl({"--install-dir", dir.path(), "logs"}, dir);
    if (row.not_regular == nullptr) {
      EXPECT_EQ(CConsole::kExitOk, run.status) << run.err;
      EXPECT_EQ(stored_line("kept"), run.out);
      continue;
    }
    EXPECT_EQ(CConsole::kExitFailed, run.status) << run.err;
    EXPECT_EQ("", run.out);
    // The whole error must be one line: the fixed prefix, the refused path and "not a regular
    // file".
    EXPECT_EQ("agentctl: cannot read the log records: " + dir.file(row.not_regular) +
                  ": not a regular file\n",
              run.err);
  }
}

TEST(CLogPrinterTest, PrintsAThreeMegabyteRecordExactly) {
  // GBK text, characters JSON escapes, and a byte GBK has no character for
  // (once per kilobyte) among plain text.
  const std::string gbk_piece =
      "\xC4\xDA\xB4\xE6 \"q\" \\ \n\t\x01" + std::string(1000, 'a') + "\xFF";
  const std::string json_piece = "\xE5\x86\x85\xE5\xAD\x98 \\\"q\\\" \\\\ \\n\\t\\u0001" +
                                 std::string(1000, 'a') + "\xEF\xBF\xBD";
  // gbk_piece is 14 bytes before the 1000 'a's plus one final byte, 1015 in all. 3145728 / 1015
  // gives 3099, plus 1 makes 3100 pieces, or 3146500 bytes, just over 3 MiB.
  const std::size_t kPieces = 3 * 1024 * 1024 / gbk_piece.size() + 1;
  std::string content;
  std::string json_content;
  for (std::size_t i = 0; i < kPieces; ++i) {
    content += gbk_piece;
    json_content += json_piece;
  }
  test_support::TempDir dir;
  dir.make_dirs("runlog");
  store(host::log_database_path(dir.path()), content);

  Outcome run = agentctl({"--install-dir", dir.path(), "logs"});
  EXPECT_EQ(CConsole::kExitOk, run.status);
  EXPECT_EQ("", run.err);
  // The comparison uses EXPECT_TRUE so a failure prints the two sizes rather than megabytes of
  // text.
  EXPECT_TRUE(run.out == stored_line(json_content))
      << "printed " << run.out.size() << " bytes, expected " << stored_line(json_content).size();
}

TEST(CLogPrinterTest, PrintsStoredRecordsNewestFirstWithTextsInUtf8) {
  test_support::TempDir dir;
  dir.make_dirs("runlog");
  SystemRadLog older;
  older.time_text = "2024-05-01 10:00:00";
  // 4000000000 is too large for a signed 32-bit value and must print unsigned. newer's negative
  // limit and value must print signed.
  older.reserved_3 = 4000000000u;
  older.log_type = 3;
  older.limit = 90;
  older.value = 95;
  older.content = "cpu \"high\"";
  older.report_time = 1714557600;
  SystemRadLog newer;
  newer.source = "rad";
  newer.time_text = "2024-05-01 10:05:00";
  newer.log_type = 4;
  newer.reserved_5 = 7;
  newer.limit = -1;
  newer.value = -20;
  newer.content = "\xC4\xDA\xB4\xE6\xB8\xE6\xBE\xAF";  // "内存告警" in GBK
  newer.report_time = 1714557900;
  {
    host::CLogStore store(host::log_database_path(dir.path()));
    ASSERT_EQ(ec::kFwOk, store.append(older));
    ASSERT_EQ(ec::kFwOk, store.append(newer));
  }
  const std::string newer_line =
      R"({"source":"rad","time_text":"2024-05-01 10:05:00","reserved_3":0,"log_type":4,)"
      R"("reserved_5":7,"limit":-1,"value":-20,"content":"内存告警","report_time":1714557900})"
      "\n";
  const std::string older_line =
      R"({"source":"","time_text":"2024-05-01 10:00:00","reserved_3":4000000000,"log_type":3,)"
      R"("reserved_5":0,"limit":90,"value":95,"content":"cpu \"high\"","report_time":1714557600})"
      "\n";

  Outcome all = agentctl({"--install-dir", dir.path(), "logs"});
  EXPECT_EQ(CConsole::kExitOk, all.status);
  EXPECT_EQ(newer_line + older_line, all.out);
  EXPECT_EQ("", all.err);

  // --limit 1 keeps only the newest record. This run also uses the --install-dir= form.
  Outcome one = agentctl({"--install-dir=" + dir.path(), "logs", "--limit", "1"});
  EXPECT_EQ(CConsole::kExitOk, one.status);
  EXPECT_EQ(newer_line, one.out);
}

TEST(CLogPrinterTest, MissingDatabaseIsNoRecordsAndAnUnreadableOneFails) {
  test_support::TempDir dir;
  // The directory has no runlog at all, and that prints nothing and exits OK rather than failing.
  Outcome missing = agentctl({"--install-dir", dir.path(), "logs"});
  EXPECT_EQ(CConsole::kExitOk, missing.status);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ("", missing.err);

  // 4096 bytes of 'x' cannot be read as a database. The error starts with the fixed prefix and the
  // path, and stays on a single line.
  dir.write("runlog/agent_logs.db", std::string(4096, 'x'));
  Outcome garbage = agentctl({"--install-dir", dir.path(), "logs"});
  EXPECT_EQ(CConsole::kExitFailed, garbage.status);
  EXPECT_EQ("", garbage.out);
  EXPECT_EQ(0u, garbage.err.find("agentctl: cannot read the log records: " +
                                 host::log_database_path(dir.path()) + ": "))
      << garbage.err;
  EXPECT_EQ(1, std::count(garbage.err.begin(), garbage.err.end(), '\n')) << garbage.err;
}

}  // namespace
}  // namespace console
