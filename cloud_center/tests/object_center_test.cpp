// The cloud-center object against a scripted center: what each operation
// sends, what it hands back and what its file log says.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud_center/CCloudCenterImpl.h"
#include "cloud_center/pc_info.h"
#include "cloud_center/tests/CenterBodies.h"
#include "cloud_center/tests/CenterTest.h"
#include "test_support/CTestCenter.h"
#include "test_support/TempDir.h"

namespace {

using test_support::CTestCenter;

CTestCenter::Answer reply(const std::string& body) { return CTestCenter::Answer::with_body(body); }

class ObjectCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    center_dir_.make_dirs("center");
    center_.reset(new CTestCenter(center_dir_.file("center")));
    ASSERT_TRUE(center_->start()) << center_->error();
    dir_.make_dirs("runlog");
    center_test::name_install_dir(dir_.path());
    start_object("1");
  }
  void TearDown() override {
    if (impl_) impl_->release();
  }

  void start_object(const std::string& upload_log, const std::string& ca_file = "") {
    if (impl_) impl_->release();
    dir_.write("config.xml", center_test::config_xml(center_->address(), upload_log, ca_file));
    impl_.reset(new CCloudCenterImpl());
    impl_->init(dir_.path());
    ASSERT_TRUE(impl_->get_machineId(id_));
  }

  std::string log() const { return dir_.read("runlog/cloud_center.log"); }
  std::string last_document(bool base64 = true) const {
    std::vector<CTestCenter::Request> sent = center_->requests();
    return sent.empty() ? "<nothing sent>" : center_test::message_of(sent.back().body, base64);
  }

  test_support::TempDir center_dir_;
  test_support::TempDir dir_{true};
  std::unique_ptr<CTestCenter> center_;
  std::unique_ptr<CCloudCenterImpl> impl_;
  std::string id_;
};

TEST_F(ObjectCenterTest, ALogInAcceptedWithCode24GivesTokenAndAddressAndTheMessage) {
  center_->script("/server/server_login",
                  {reply(u8"{\"errorcode\":\"24\",\"errormeg\":\"已登录\",\"data\":"
                         u8"{\"accessToken\":\"T1\",\"ip\":\"203.0.113.9\"}}")});
  std::string token, ip, response;
  EXPECT_TRUE(impl_->login_to_cloud_center(token, ip, response));
  EXPECT_EQ("T1", token);
  EXPECT_EQ("203.0.113.9", ip);
  EXPECT_EQ("已登录", response);  // GBK, as every text inside the agent
  EXPECT_NE(std::string::npos, log().find("send_k:已登录"));

  std::string document = last_document();
  EXPECT_EQ(0u, document.find("{\"ip\":"));
  EXPECT_NE(std::string::npos, document.find("\"newMachineId\":\"" + id_ + "\""));
  EXPECT_NE(std::string::npos, document.find("\"password\":\"vnrqe_tizobelk\""));
  EXPECT_NE(std::string::npos, document.find("\"username\":\"kopla_admin\"}\n"));
  EXPECT_EQ(std::string::npos, document.find("pcname"));
}

TEST_F(ObjectCenterTest, StatisticsLogInToTheTokenPathWithTheHostNameAndKeepOnlyTheResponse) {
  center_->script("/server/token", {reply("{\"errorcode\":\"3\",\"errormeg\":\"no\"}"),
                                    reply("{\"errorcode\":\"0\",\"errormeg\":\"ok\"}")});
  std::string response;
  EXPECT_FALSE(impl_->send_statistical(response, true));
  EXPECT_EQ("no", response);
  EXPECT_TRUE(impl_->send_statistical(response, false));
  EXPECT_EQ("ok", response);
  std::string pcname;
  center_plugin::GetPcName(pcname);
  EXPECT_NE(std::string::npos, last_document().find("\"pcname\":\"" + pcname + "\""));
}

TEST_F(ObjectCenterTest, ALogInThatFailsToArriveOrToParseIsLoggedAndLeavesNoToken) {
  CTestCenter::Answer hang_up;
  hang_up.close = true;
  center_->script("/server/server_login", {hang_up, reply("<html>busy</html>")});
  std::string token = "none", ip, response = "old";
  EXPECT_FALSE(impl_->login_to_cloud_center(token, ip, response));
  EXPECT_EQ("", response);
  EXPECT_FALSE(impl_->login_to_cloud_center(token, ip, response));
  EXPECT_EQ("<html>busy</html>", response);
  EXPECT_EQ("none", token);
  std::string text = log();
  EXPECT_NE(std::string::npos, text.find("send_k请求失败:"));
  EXPECT_NE(std::string::npos, text.find("send_k解析数据失败:<html>busy</html>"));
}

TEST_F(ObjectCenterTest, SingleRequestsSendTheirMembersAndSucceedOnlyOnCodeZero) {
  center_->script("/server/validate_token", {reply("{\"errorcode\":\"0\"}")});
  center_->script("/server/smachineins_insert", {reply("{\"errorcode\":\"304\"}")});
  center_->script("/server/send_website", {reply("{\"errorcode\":\"0\"}")});
  center_->script("/server/usermachine_bind", {reply("{}")});  // no errorcode: reads as 0
  std::string response;

  EXPECT_TRUE(impl_->verification_token("tk", response));
  EXPECT_EQ("{\"newMachineId\":\"" + id_ + "\",\"token\":\"tk\"}\n", last_document());

  EXPECT_FALSE(impl_->upload_score_to_cloud_center(4294967295u, response));
  EXPECT_EQ("{\"errorcode\":\"304\"}", response);
  std::string score = last_document();
  EXPECT_EQ(0u, score.find("{\"inspectionTime\":\"")) << score;
  EXPECT_NE(std::string::npos,
            score.find("  \",\"newMachineId\":\"" + id_ + "\",\"score\":\"4294967295\"}\n"));

  EXPECT_TRUE(impl_->send_local_domains("www.example.com", response));
  EXPECT_EQ("{\"domain\":\"www.example.com\",\"newMachineId\":\"" + id_ + "\"}\n", last_document());

  EXPECT_TRUE(impl_->bind_user_machineId("u", "p", "given-id", response));
  EXPECT_EQ("{\"newMachineId\":\"given-id\",\"password\":\"p\",\"username\":\"u\"}\n",
            last_document());

  std::string text = log();
  EXPECT_NE(std::string::npos, text.find("verification_token:{\"errorcode\":\"0\"}"));
  EXPECT_NE(std::string::npos, text.find("score:{\"errorcode\":\"304\"}"));
  EXPECT_NE(std::string::npos, text.find("send_d:{\"errorcode\":\"0\"}"));
}

TEST_F(ObjectCenterTest, LogUploadsWrapTheEntityAsGivenAndLogTheOutcome) {
  center_->script("/server/web_log", {reply("{\"errorcode\":\"0\"}")});
  EXPECT_TRUE(impl_->upload_info_to_cloud_center(1, "[{\"url\":\"/a b\"}]"));
  EXPECT_EQ("{\"newMachineId\":\"" + id_ + "\",\"entity\":[{\"url\":\"/a b\"}]}", last_document());
  EXPECT_EQ("/server/web_log", center_->requests().back().path);
  EXPECT_NE(std::string::npos, log().find("send_l:1,{\"errorcode\":\"0\"}"));

  CTestCenter::Answer hang_up;
  hang_up.close = true;
  center_->script("/server/monitor_log", {hang_up});
  EXPECT_FALSE(impl_->upload_info_to_cloud_center(3, "{}"));
  EXPECT_NE(std::string::npos, log().find("send_l:3,提交失败["));
}

TEST_F(ObjectCenterTest, AFileUploadRefusedByTheCenterLogsItsMessage) {
  dir_.write("upload/report.txt", "report");
  center_->script("/server/swfupload",
                  {reply("{\"errorcode\":0}"), reply(u8"{\"errorcode\":7,\"errormeg\":\"太大\"}")});
  EXPECT_TRUE(impl_->upload_file_to_cloud_center(dir_.file("upload/report.txt")));
  EXPECT_FALSE(impl_->upload_file_to_cloud_center(dir_.file("upload/report.txt")));
  EXPECT_NE(std::string::npos, log().find("upload file to cloud center :太大"));
}

TEST_F(ObjectCenterTest, ACenterThatFailsTheConfiguredCaIsLoggedOnceWithTheReason) {
  start_object("1", center_->other_ca_file());
  center_->script("/server/validate_token", {reply("{\"errorcode\":\"0\"}")});
  std::string response;
  EXPECT_FALSE(impl_->verification_token("a", response));
  EXPECT_FALSE(impl_->verification_token("b", response));
  std::string text = log();
  const std::string line = "the center's certificate was not accepted";
  EXPECT_NE(std::string::npos, text.find(line)) << text;
  EXPECT_EQ(text.find(line), text.rfind(line));
  EXPECT_TRUE(center_->requests().empty());

  start_object("1", center_->ca_file());
  EXPECT_TRUE(impl_->verification_token("c", response));
}

TEST_F(ObjectCenterTest, SeveralThreadsUseTheObjectAtOnce) {
  center_->script("/server/validate_token", {reply("{\"errorcode\":\"0\"}")});
  center_->script("/server/server_login",
                  {reply("{\"errorcode\":\"0\",\"data\":{\"accessToken\":\"T\"}}")});
  const int kThreads = 4, kRounds = 3;
  std::atomic<int> succeeded(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::string response, token, ip;
        succeeded += impl_->verification_token("t", response);
        succeeded += impl_->login_to_cloud_center(token, ip, response) && token == "T";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(2 * kThreads * kRounds, succeeded.load());
  EXPECT_EQ(static_cast<std::size_t>(2 * kThreads * kRounds), center_->requests().size());
}

}  // namespace
