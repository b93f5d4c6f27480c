// Site list calls on several threads at once, as the host's RPC threads
// make them: batches of set_sites_dir2 from several callers between one
// opening and one closing batch, and readers of the list meanwhile. Every
// entry of every batch reaches the list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "web_server_manager_rpc/tests/WebRpcFixture.h"

namespace web_rpc_test {
namespace {

TEST_F(WebRpcTest, ConcurrentBatchesAllReachTheList) {
  const int kWriters = 4;
  const int kBatches = 20;
  const int kPerBatch = 5;
  ASSERT_EQ(ec::kWebOk, batch({{"/srv/first", 0}}, 0));

  std::set<std::string> expected{"/srv/first|0"};
  for (int w = 0; w < kWriters; ++w)
    for (int b = 0; b < kBatches; ++b)
      for (int i = 0; i < kPerBatch; ++i)
        expected.insert("/srv/w" + std::to_string(w) + "/" + std::to_string(b * kPerBatch + i) +
                        "|" + std::to_string(w));

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([this, w] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<std::pair<std::string, unsigned>> entries;
        for (int i = 0; i < kPerBatch; ++i)
          entries.emplace_back(
              "/srv/w" + std::to_string(w) + "/" + std::to_string(b * kPerBatch + i),
              static_cast<unsigned>(w));
        EXPECT_EQ(ec::kWebOk, batch(entries, 1));
      }
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([this] {
      for (int n = 0; n < 20; ++n) {
        ReadReply reply;
        EXPECT_EQ(ec::kWebOk, run("get_sites_dir", {}, reply));
      }
    });
  }
  for (std::thread& t : threads) t.join();

  ASSERT_EQ(ec::kWebOk, batch({}, 2));
  std::vector<Shown> sent;
  ReadReply reply;
  ASSERT_EQ(ec::kWebOk, run("get_sites_dir", {}, reply, &sent));
  Shown listed = final_records(reply);
  for (const Shown& chunk : sent) listed.insert(listed.end(), chunk.begin(), chunk.end());
  EXPECT_EQ(kWriters * kBatches * kPerBatch + 1, static_cast<int>(listed.size()));
  EXPECT_EQ(expected, std::set<std::string>(listed.begin(), listed.end()));
}

}  // namespace
}  // namespace web_rpc_test

namespace web_rpc_test {
namespace {

TEST(FirstPathTest, ConcurrentFirstCallsAllGetOnePath) {
  rpc::FirstPath path;
  const int kThreads = 8;
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&path, &got, t] {
      // The first callers find nothing; the later ones each make another.
      got[t] = path.get([t] { return t < 2 ? std::string() : "/opt/" + std::to_string(t); });
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string kept = path.get([] { return std::string("/never"); });
  EXPECT_NE(std::string::npos, kept.find("/opt/"));
  for (int t = 0; t < kThreads; ++t) {
    if (got[t].empty()) continue;  // came while no maker had given a path
    EXPECT_EQ(kept, got[t]) << t;
  }
}

}  // namespace
}  // namespace web_rpc_test
