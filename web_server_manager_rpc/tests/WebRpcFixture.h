// The interface in process for the tests: a realization initialised over
// the shared install tree (see web_rpc_test_env.h), with helpers that call
// its methods and read the records of their replies back as texts.
#ifndef WEB_SERVER_MANAGER_RPC_TESTS_WEBRPCFIXTURE_H_
#define WEB_SERVER_MANAGER_RPC_TESTS_WEBRPCFIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/reply_size.h"
#include "frame/tests/RealizeFixture.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "web_server_manager_rpc/tests/web_rpc_test_env.h"
#include "web_server_manager_rpc/web_server_manager_rpc.h"

namespace web_rpc_test {

using test_support::as_flag;
using test_support::as_text;
using test_support::as_u32;
using test_support::ReadReply;
using Shown = std::vector<std::string>;

inline constexpr char kIface[] = "IWebServerManager";
inline constexpr char kWebscan[] = "config/webscan/webscan.xml";

// The records of an array value as "a|b|...", one text per element.
inline Shown shown_records(rpc::IParams* array) {
  Shown shown;
  for (rpc::IParams* element : *static_cast<std::vector<rpc::IParams*>*>(array->value())) {
    std::string text;
    for (std::size_t i = 0; i < element->count(); ++i) {
      rpc::IParams* field = element->at(i);
      if (i > 0) text += "|";
      text += field->type() == rpc::kTypeString ? as_text(field) : std::to_string(as_u32(field));
    }
    shown.push_back(text);
  }
  return shown;
}

// Compares long record lists without printing them whole: the counts, then
// the first record that differs, cut to 80 bytes.
inline void expect_same_records(const Shown& expected, const Shown& actual) {
  EXPECT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    ADD_FAILURE() << "record " << i << ": expected " << expected[i].substr(0, 80) << ", got "
                  << actual[i].substr(0, 80);
    return;
  }
}

class WebRpcTest : public test_support::RealizeFixture {
 protected:
  void SetUp() override {
    std::string why;
    if (!environment_ready(why)) GTEST_SKIP() << "private mounts refused: " << why;
    RealizeFixture::SetUp();
    write_install_file(kWebscan,
                       test_support::read_file(AGENT_SOURCE_DIR "/dist/" + std::string(kWebscan)));
    fixture_up_ = true;
    ASSERT_TRUE(ec::succeeded(realize_.init(nullptr)));
    initialised_ = true;
  }
  void TearDown() override {
    if (initialised_) realize_.release();
    if (fixture_up_) RealizeFixture::TearDown();
  }

  // Calls `method`; intermediate replies land in `sent`, each as the
  // records of its one output, and the sink answers `sink_result`.
  ec::EC run(const std::string& method, std::vector<rpc::IParams*> args, ReadReply& reply,
             std::vector<Shown>* sent = nullptr, ec::EC sink_result = ec::kFwOk) {
    rpc::CCommand command([&](ec::EC code, fwbase::IDataBlock* block) {
      EXPECT_TRUE(ec::succeeded(code));
      EXPECT_LE(block->length(), rpc::kMaxReplySize);
      ReadReply r;
      read(block, r);
      EXPECT_EQ(ec::kWebOk, r.code);
      if (sent != nullptr && r.results() == 1) sent->push_back(shown_records(r.result(0)));
      return sink_result;
    });
    EXPECT_EQ(ec::kRpcOk, call(realize_, request(kIface, method, std::move(args)), reply, &command))
        << method;
    return reply.code;
  }

  // The records of the final reply's one output.
  static Shown final_records(const ReadReply& reply) {
    EXPECT_EQ(1u, reply.results());
    return reply.results() == 1 ? shown_records(reply.result(0)) : Shown();
  }

  rpc::IParams* dirs(const std::vector<std::pair<std::string, unsigned>>& entries) {
    std::vector<std::vector<rpc::IParams*>> elements;
    for (const auto& entry : entries) elements.push_back({text(entry.first), u32(entry.second)});
    return array(std::move(elements));
  }

  // set_sites_dir2 with one batch.
  ec::EC batch(const std::vector<std::pair<std::string, unsigned>>& entries, unsigned mode) {
    ReadReply reply;
    return run("set_sites_dir2", {dirs(entries), u32(mode)}, reply);
  }

  Shown listed_dirs() {
    ReadReply reply;
    EXPECT_EQ(ec::kWebOk, run("get_sites_dir", {}, reply));
    return final_records(reply);
  }

  rpc::CIfaceRealize_IWebServerManager realize_;
  bool fixture_up_ = false;
  bool initialised_ = false;
};

}  // namespace web_rpc_test

#endif  // WEB_SERVER_MANAGER_RPC_TESTS_WEBRPCFIXTURE_H_
