// agentctl web driving a real agent_host that has loaded the stand-in web
// server manager (tests/fake_web): what each command prints, that listings
// hold the records of every reply, and how a site list reaches the agent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support/CHostProcess.h"
#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/ParsedJson.h"
#include "tests/e2e/SharedHost.h"

namespace {

using test_support::CProgram;

// "/srv/site007" and so on: paths whose order is their number's.
std::string site(unsigned int i) {
  // The 32-byte buffer fits "/srv/site" plus the digits. %03u pads with zeros, so site(7) gives
  // "/srv/site007" and site(42) gives "/srv/site042". As a result, string order matches number
  // order for values below 1000.
  char path[32];
  std::snprintf(path, sizeof path, "/srv/site%03u", i);
  return path;
}

class WebTest : public ::testing::Test {
 protected:
  // One SharedHost serves the whole suite, so every test talks to the same agent_host with
  // fake_web loaded. Whatever one test leaves in that host or its directory is seen by the tests
  // that run after it.
  static void SetUpTestSuite() { shared_ = new SharedHost("fake_web"); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  // Each test stops here with the host's start error, rather than running commands against a host
  // that never came up.
  void SetUp() override { ASSERT_EQ("", shared_->start_error()); }

  // Builds "agentctl --socket <shared socket> web WORDS..." and runs it with the shared directory
  // passed to CProgram::run, so every test reaches the one shared host.
  static CProgram::Outcome web(const std::vector<std::string>& words) {
    std::vector<std::string> args = {std::string(AGENT_BIN_DIR) + "/agentctl", "--socket",
                                     shared_->host().socket_path(), "web"};
    args.insert(args.end(), words.begin(), words.end());
    return CProgram::run(args, shared_->dir().path());
  }

  // The set calls the stand-in received since the last look.
  static std::string calls() {
    // The file is removed after reading, so the next call() returns only the records written since
    // this one.
    const std::string path = shared_->dir().file("tmp/fake_web.calls");
    std::string text = test_support::read_file(path);
    std::remove(path.c_str());
    return text;
  }

  static SharedHost* shared_;
};

SharedHost* WebTest::shared_ = nullptr;

TEST_F(WebTest, StatusDescribesEachServer) {
  CProgram::Outcome table = web({"status"});
  EXPECT_EQ(0, table.status) << table.err;
  EXPECT_EQ(
      "server  found  path  version      protection\n"
      "apache  yes    -     v2.4 64-bit  installed\n"
      "nginx   no     -     -            not installed\n"
      "tomcat  no     -     -            not installed\n"
      "other   -      -     -            not installed\n",
      table.out);
  EXPECT_EQ("", table.err);

  CProgram::Outcome json = web({"status", "--json"});
  EXPECT_EQ(0, json.status) << json.err;
  // The JSON form prints one object per line and one line per server, giving four lines for
  // apache, nginx, tomcat and other. In the table, "other" shows "-" under found; in JSON the same
  // value is null.
  std::vector<std::string> lines = lines_of(json.out);
  ASSERT_EQ(4u, lines.size()) << json.out;
  EXPECT_EQ(
      R"({"server":"apache","found":true,"path":null,"version":"v2.4 64-bit","protection":true})",
      lines[0]);
  EXPECT_EQ(R"({"server":"other","found":null,"path":null,"version":null,"protection":false})",
            lines[3]);
}

TEST_F(WebTest, VirtualHostsHoldTheRecordsOfEveryReply) {
  // The stand-in sends Apache's 250 hosts as replies of 100, 100 and 50.
  CProgram::Outcome json = web({"vhosts", "apache", "--json"});
  ASSERT_EQ(0, json.status) << json.err;
  std::vector<std::string> lines = lines_of(json.out);
  ASSERT_EQ(250u, lines.size());
  // These indexes are the first and last records of each reply (0/99, 100/199, 200/249), so a
  // lost, repeated or shifted reply shows at a boundary. The ip ends in i+1: index 249 expects
  // 10.0.0.250.
  for (unsigned int i : {0u, 99u, 100u, 199u, 200u, 249u}) {
    Json::Value host = parsed(lines[i]);
    EXPECT_EQ("site" + std::to_string(i) + ".example.com", host["server_name"].asString());
    EXPECT_EQ("/srv/www/site" + std::to_string(i), host["document_root"].asString());
    EXPECT_EQ("80", host["port"].asString());
    EXPECT_EQ("10.0.0." + std::to_string(i + 1), host["ip"].asString());
  }

  CProgram::Outcome table = web({"vhosts", "apache"});
  ASSERT_EQ(0, table.status) << table.err;
  lines = lines_of(table.out);
  // 252 lines are the header, 250 rows and the count line, so lines[250] is the row of the last
  // host, index 249.
  ASSERT_EQ(252u, lines.size());
  EXPECT_EQ("ip          port  server_name          document_root", lines[0]);
  EXPECT_EQ("10.0.0.250  80    site249.example.com  /srv/www/site249", lines[250]);
  EXPECT_EQ("250 virtual hosts of apache", lines[251]);

  CProgram::Outcome none = web({"vhosts", "tomcat"});
  EXPECT_EQ(0, none.status) << none.err;
  // A server with no hosts still succeeds: it prints the header and a zero count.
  EXPECT_EQ("ip  port  server_name  document_root\n0 virtual hosts of tomcat\n", none.out);
}

TEST_F(WebTest, ActionsSayWhatTheyDidAndFailuresGoToStderr) {
  // Successes print to stdout and exit 0. Failures print nothing to stdout, exit 1, and write
  // "agentctl: web <command> <server> failed:" followed by the code and its text to stderr.
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } rows[] = {
      {{"install", "apache"},
       0,
       "installed the protection module in apache: 0x98200000 (success)\n",
       ""},
      {{"uninstall", "tomcat"},
       0,
       "removed the protection module from tomcat: 0x98200000 (success)\n",
       ""},
      {{"restart", "other"}, 0, "restarted other: 0x98200000 (success)\n", ""},
      {{"install", "nginx"},
       1,
       "",
       "agentctl: web install nginx failed: 0x18200011 (installing the protection failed)\n"},
      {{"reload", "nginx"},
       1,
       "",
       "agentctl: web reload nginx failed: 0x18200010 (no running Nginx was found)\n"},
      {{"vhosts", "nginx"},
       1,
       "",
       "agentctl: web vhosts nginx failed: 0x18200003 (the virtual hosts cannot be listed: the "
       "server was not found or its configuration cannot be read)\n"},
  };
  for (const auto& row : rows) {
    CProgram::Outcome run = web(row.args);
    // The command words go into each message, so a failing row can be told apart from the others.
    EXPECT_EQ(row.status, run.status) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(row.out, run.out) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(row.err, run.err) << row.args[0] << " " << row.args[1];
  }
}

TEST_F(WebTest, SiteListsGoInBatchesAndReadBackWhole) {
  // Discards any call records left by earlier tests of the shared host.
  calls();
  // 250 directories, given backwards with types 0 to 4; the last one repeats
  // the first path, whose first type stands.
  std::vector<std::string> args = {"sites-dir", "set"};
  // The "i-- > 0" loop runs i from 249 down to 0, so site249 comes first with type 249 % 5 = 4.
  // The entry appended after it adds site249 again with type 1, making 251 entries.
  for (unsigned int i = 250; i-- > 0;) args.push_back(site(i) + ":" + std::to_string(i % 5));
  args.push_back(site(249) + ":1");
  CProgram::Outcome set = web(args);
  EXPECT_EQ(0, set.status) << set.err;
  EXPECT_EQ("set 251 site directories in 3 calls: 0x98200000 (success)\n", set.out);
  // The 251 entries travel as set_sites_dir2 calls with batch index and count: 100, 100, then 51.
  EXPECT_EQ("set_sites_dir2 0 100\nset_sites_dir2 1 100\nset_sites_dir2 2 51\n", calls());

  CProgram::Outcome got = web({"sites-dir", "get", "--json"});
  ASSERT_EQ(0, got.status) << got.err;
  std::vector<std::string> lines = lines_of(got.out);
  // The repeat is dropped, leaving 250 entries, read back in ascending path order although they
  // were sent backwards. site249 keeps type 4 (249 % 5), the first type given, not the later 1.
  ASSERT_EQ(250u, lines.size());
  for (unsigned int i = 0; i < lines.size(); ++i) {
    EXPECT_EQ("{\"path\":\"" + site(i) + "\",\"type\":" + std::to_string(i % 5) + "}", lines[i]);
  }

  CProgram::Outcome one = web({"sites-dir", "set", "/srv/only:7"});
  EXPECT_EQ("set 1 site directory in 1 call: 0x98200000 (success)\n", one.out);
  // A single entry goes through set_sites_dir, with -1 where a batch index would be.
  EXPECT_EQ("set_sites_dir -1 1\n", calls());
  EXPECT_EQ("path       type\n/srv/only  7\n1 site directory\n", web({"sites-dir", "get"}).out);

  CProgram::Outcome cleared = web({"sites-dir", "set"});
  EXPECT_EQ("cleared the site directories: 0x98200000 (success)\n", cleared.out);
  // An empty set also goes through set_sites_dir, with a count of 0, and clears the list.
  EXPECT_EQ("set_sites_dir -1 0\n", calls());
  EXPECT_EQ("path  type\n0 site directories\n", web({"sites-dir", "get"}).out);
}

}  // namespace
