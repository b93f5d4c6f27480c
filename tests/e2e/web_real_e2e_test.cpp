// agentctl web driving a real agent_host that has loaded the web server
// manager plug-in, on a copy of the shipped install tree, in namespaces of
// the test's own. What it checks holds on any machine: the status names
// every server, and a long site list reaches the settings file whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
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

std::string site(unsigned int i) {
  // The buffer fits "/srv/site" and the zero-padded number, so the paths sort in numeric order up
  // to 999.
  char path[32];
  std::snprintf(path, sizeof path, "/srv/site%03u", i);
  return path;
}

class WebRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Machines that cannot make namespaces skip every test, with the reason.
    if (!test_support::CHostProcess::namespaces_available(why)) GTEST_SKIP() << why;
    dir_.reset(new test_support::TempDir());
    install_ = dir_->file("install");
    // Each test works on a fresh recursive copy of the install tree. Anything the plug-in writes,
    // such as webscan.xml, lands in the copy and is gone with the TempDir.
    std::filesystem::copy(AGENT_DIST_DIR, install_, std::filesystem::copy_options::recursive);
    host_.reset(new test_support::CHostProcess(dir_->file("host.log")));
    host_->use_private_namespaces(install_);
    // Only the web_server_manager plug-in is loaded. If start fails, the host's error and log are
    // printed.
    ASSERT_TRUE(host_->start(std::string(AGENT_BIN_DIR) + "/agent_host", install_, AGENT_LIB_DIR,
                             "web_server_manager"))
        << host_->error() << "\n"
        << host_->log_text();
  }
  void TearDown() override {
    // host_ stays null when SetUp skipped before creating it. A pid above 0 means the host did
    // start, so only then is stop() expected to return 0.
    if (host_ && host_->pid() > 0) {
      EXPECT_EQ(0, host_->stop()) << host_->log_text();
    }
  }

  CProgram::Outcome web(const std::vector<std::string>& words) {
    // --install-dir points agentctl at the copied tree, the same one the host runs from.
    std::vector<std::string> args = {std::string(AGENT_BIN_DIR) + "/agentctl",
                                     "--install-dir",
                                     install_,
                                     "--socket",
                                     host_->socket_path(),
                                     "web"};
    args.insert(args.end(), words.begin(), words.end());
    return CProgram::run(args, dir_->path());
  }

  std::unique_ptr<test_support::TempDir> dir_;
  std::unique_ptr<test_support::CHostProcess> host_;
  std::string install_;
};

TEST_F(WebRealTest, StatusNamesEveryServer) {
  CProgram::Outcome run = web({"status", "--json"});
  EXPECT_EQ(0, run.status) << run.err;
  std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(4u, lines.size()) << run.out;
  const char* const kServers[] = {"apache", "nginx", "tomcat", "other"};
  // What is installed differs between machines, so only the shape of each record is checked. Lines
  // must come in the order apache, nginx, tomcat, other.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Json::Value server = parsed(lines[i]);
    EXPECT_EQ(kServers[i], server["server"].asString());
    EXPECT_TRUE(server["path"].isNull()) << lines[i];
    EXPECT_TRUE(server["protection"].isBool()) << lines[i];
    // The other servers have no version method, so whether they are there is unknown.
    EXPECT_EQ(i < 3, server["found"].isBool()) << lines[i];
    // The version must be a string exactly when found is true; if found is false or null, it must
    // not be a string.
    EXPECT_EQ(server["found"].isBool() && server["found"].asBool(), server["version"].isString())
        << lines[i];
  }
}

TEST_F(WebRealTest, ALongSiteListReachesTheSettingsFileWhole) {
  std::vector<std::string> args = {"sites-dir", "set"};
  // Same 251 entries as with fake_web: site249 first with type 4, then repeated with type 1.
  for (unsigned int i = 250; i-- > 0;) args.push_back(site(i) + ":" + std::to_string(i % 5));
  args.push_back(site(249) + ":1");  // a repeated path keeps its first type
  CProgram::Outcome set = web(args);
  EXPECT_EQ(0, set.status) << set.err;
  EXPECT_EQ("set 251 site directories in 3 calls: 0x98200000 (success)\n", set.out);

  CProgram::Outcome got = web({"sites-dir", "get", "--json"});
  ASSERT_EQ(0, got.status) << got.err;
  std::vector<std::string> lines = lines_of(got.out);
  ASSERT_EQ(250u, lines.size()) << got.out;
  for (unsigned int i = 0; i < lines.size(); ++i)
    EXPECT_EQ("{\"path\":\"" + site(i) + "\",\"type\":" + std::to_string(i % 5) + "}", lines[i]);
  // The settings file in the copied tree must hold site249 in quotes, which shows the entries
  // reached the file and not only the host.
  EXPECT_NE(std::string::npos, test_support::read_file(install_ + "/config/webscan/webscan.xml")
                                   .find("\"" + site(249) + "\""));

  // With no paths given, set clears the list, and get then prints only its header and a zero
  // count.
  CProgram::Outcome cleared = web({"sites-dir", "set"});
  EXPECT_EQ(0, cleared.status) << cleared.err;
  EXPECT_EQ("path  type\n0 site directories\n", web({"sites-dir", "get"}).out);
}

}  // namespace
