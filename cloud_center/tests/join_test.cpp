// cloud_join as administrators run it, against a scripted center: what it
// sends, what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud_center/pc_info.h"
#include "cloud_center/tests/CenterBodies.h"
#include "cloud_center/tests/CenterTest.h"
#include "test_support/CProgram.h"
#include "test_support/CTestCenter.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

namespace {

using test_support::CTestCenter;

const char kJoin[] = AGENT_BIN_DIR "/cloud_join";
const char kRegister[] = "/server/server_register_machine";
const char kLogin[] = "/client/login";
const char kBind[] = "/client/upload_register_machine";
const char kLogout[] = "/client/login_out";

CTestCenter::Answer code(const std::string& errorcode, const std::string& extra = "") {
  return CTestCenter::Answer::with_body("{\"errorcode\":\"" + errorcode + "\"" + extra + "}");
}

class JoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    center_dir_.make_dirs("center");
    center_.reset(new CTestCenter(center_dir_.file("center")));
    ASSERT_TRUE(center_->start()) << center_->error();
    install_.make_dirs("config/other");
    install_.write("config.xml", center_test::config_xml(center_->address()));
    center_test::name_install_dir(install_.path());
    { std::ofstream("/etc/hostname") << "join-test-host\n"; }
    { std::ofstream("/etc/issue") << "Debian GNU/Linux 12 \\n \\l\n\n"; }
    ::unsetenv("HOSTNAME");
  }

  test_support::CProgram::Outcome join(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kJoin};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::CProgram::run(argv, scratch_.path());
  }

  // The document the tool must send: the host description from the same
  // code the tool runs, the machine id and one more text member, written in
  // byte order of the names.
  std::string document(const std::string& id, const std::string& name, const std::string& value) {
    std::string mac, ip, os, version, package, pcname;
    unsigned int type = 0, os_type = 0;
    join_tool::get_pc_info(install_.path(), mac, ip, os, version, package, type, os_type, pcname);
    EXPECT_EQ("join-test-host", pcname);
    EXPECT_EQ("Debian GNU/Linux 12 ", os);
    auto text = [](const std::string& v) { return "\"" + v + "\""; };
    std::map<std::string, std::string> members{{"groupId", "-1"},
                                               {"ip", text(ip)},
                                               {"mac", text(mac)},
                                               {"machineName", text(pcname)},
                                               {"newMachineId", text(id)},
                                               {"osType", text(std::to_string(os_type))},
                                               {"operatingSystem", text(os)},
                                               {"packageNum", text("unknown")},
                                               {"softwareVersion", text("2.5.1")},
                                               {"type", text(std::to_string(type))},
                                               {name, text(value)}};
    std::string json;
    for (const auto& member : members)
      json += (json.empty() ? "{\"" : ",\"") + member.first + "\":" + member.second;
    return json + "}\n";
  }

  test_support::TempDir center_dir_;
  test_support::TempDir install_;
  test_support::TempDir scratch_;
  std::unique_ptr<CTestCenter> center_;
};

TEST_F(JoinTest, WithoutArgumentsTheIdentifierFileIsRegisteredAndWithoutTheFileNothingHappens) {
  center_->script(kRegister, {code("0")});
  test_support::CProgram::Outcome quiet = join({});
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ("", quiet.out);
  EXPECT_TRUE(center_->requests().empty());

  install_.write("config/other/cloud_center_uuid", "c0ffee-uuid\nsecond line\n");
  test_support::CProgram::Outcome run = join({});
  EXPECT_EQ(0, run.status) << run.out << run.err;
  EXPECT_EQ("", run.out);
  std::vector<CTestCenter::Request> sent = center_->requests();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kRegister, sent[0].path);
  const std::string id = center_test::stored_machine_id();
  ASSERT_EQ(32u, id.size());
  EXPECT_EQ(document(id, "uuid", "c0ffee-uuid"), center_test::message_of(sent[0].body, true));
}

TEST_F(JoinTest, HelpIsPrintedWithoutJoining) {
  test_support::CProgram::Outcome run = join({"--help"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(0u, run.out.find("usage: cloud_join"));
  EXPECT_TRUE(center_->requests().empty());
}

TEST_F(JoinTest, TheIdentifierIsTheFirst127BytesOfTheFirstLineAndAnEmptyArgumentIsSentAsIs) {
  center_->script(kRegister, {code("304")});  // already registered: still a success
  install_.write("config/other/cloud_center_uuid", std::string(200, 'u') + "\n");
  EXPECT_EQ(0, join({}).status);
  EXPECT_EQ(0, join({""}).status);
  std::vector<CTestCenter::Request> sent = center_->requests();
  ASSERT_EQ(2u, sent.size());
  const std::string id = center_test::stored_machine_id();
  EXPECT_EQ(document(id, "uuid", std::string(127, 'u')),
            center_test::message_of(sent[0].body, true));
  EXPECT_EQ(document(id, "uuid", ""), center_test::message_of(sent[1].body, true));
}

TEST_F(JoinTest, FailuresPrintOneLineWithTheirCodeAndExit255) {
  struct Case {
    const char* name;
    CTestCenter::Answer answer;
    std::string line;
  } cases[] = {
      {"center's own code", code("17", u8",\"errormeg\":\"机器已禁用\""),
       "Error Code[17]: 机器已禁用\n"},
      {"not JSON", CTestCenter::Answer::with_body("<html>502</html>"),
       "Error Code[-6]: parse result error\n"},
      {"hung up",
       [] {
         CTestCenter::Answer a;
         a.close = true;
         return a;
       }(),
       "Error Code[-5]: bind_server curl_easy_perform\n"},
  };
  for (const Case& c : cases) {
    center_->script(kRegister, {c.answer});
    test_support::CProgram::Outcome run = join({"some-uuid"});
    EXPECT_EQ(255, run.status) << c.name;
    EXPECT_EQ(c.line, run.out) << c.name;
  }
}

TEST_F(JoinTest, NothingIsSentWithoutACenterAddressOrWithAMachineIdThatCannotBeKept) {
  install_.write("config.xml", center_test::config_xml(""));
  test_support::CProgram::Outcome no_center = join({"some-uuid"});
  EXPECT_EQ(255, no_center.status);
  EXPECT_EQ("Error Code[-1]: 获取云中心地址失败\n", no_center.out);

  install_.write("config.xml", center_test::config_xml(center_->address()));
  center_test::forget_machine_id();
  { std::ofstream("/etc/.markmid") << "a file where the directory belongs"; }
  test_support::CProgram::Outcome no_id = join({"some-uuid"});
  EXPECT_EQ(255, no_id.status);
  EXPECT_EQ("Error Code[-10]: 获取服务器机器码失败\n", no_id.out);
  EXPECT_TRUE(center_->requests().empty());
  center_test::forget_machine_id();
}

TEST_F(JoinTest, AnAccountLogsInBindsTheMachineWithTheTokenAndLogsOut) {
  center_->script(kLogin, {code("24", ",\"data\":{\"accessToken\":\"tok+en/1\"}")});
  center_->script(kBind, {code("0")});
  center_->script(kLogout, {code("0")});
  test_support::CProgram::Outcome run = join({"ad min", "p&ss=1", "ignored"});
  EXPECT_EQ(0, run.status) << run.out;
  std::vector<CTestCenter::Request> sent = center_->requests();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(kLogin, sent[0].path);
  EXPECT_EQ("username=ad+min&password=p%26ss%3D1", sent[0].body);
  EXPECT_EQ(kBind, sent[1].path);
  const std::string id = center_test::stored_machine_id();
  EXPECT_EQ(document(id, "token", "tok+en/1"), center_test::message_of(sent[1].body, false));
  EXPECT_EQ(kLogout, sent[2].path);
  EXPECT_EQ("{\"token\":\"tok+en/1\"}\n", center_test::message_of(sent[2].body, false));
}

TEST_F(JoinTest, AFailedLogInOrBindingEndsTheFlowWithoutALogOut) {
  center_->script(kLogin, {code("5", ",\"errormeg\":\"bad password\"")});
  test_support::CProgram::Outcome refused = join({"admin", "wrong"});
  EXPECT_EQ(255, refused.status);
  EXPECT_EQ("Error Code[5]: bad password\n", refused.out);

  center_->script(kLogin, {code("0", ",\"data\":{\"accessToken\":\"t\"}")});
  center_->script(kBind, {code("9", ",\"errormeg\":\"quota\"")});
  test_support::CProgram::Outcome unbound = join({"admin", "right"});
  EXPECT_EQ(255, unbound.status);
  EXPECT_EQ("Error Code[9]: quota\n", unbound.out);
  for (const CTestCenter::Request& request : center_->requests()) EXPECT_NE(kLogout, request.path);
}

TEST_F(JoinTest, WithACaFileTheCentersCertificateIsCheckedAndARefusalIsExplained) {
  center_->script(kRegister, {code("0")});
  install_.write("config.xml",
                 center_test::config_xml(center_->address(), "0", center_->ca_file()));
  EXPECT_EQ(0, join({"u"}).status);

  install_.write("config.xml",
                 center_test::config_xml(center_->address(), "0", center_->other_ca_file()));
  test_support::CProgram::Outcome refused = join({"u"});
  EXPECT_EQ(255, refused.status);
  EXPECT_EQ("Error Code[-5]: bind_server curl_easy_perform\n", refused.out);
  EXPECT_NE(std::string::npos, refused.err.find("cloud_join: ")) << refused.err;
  EXPECT_EQ(1u, center_->requests().size());
}

}  // namespace
