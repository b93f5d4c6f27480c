// reply_size against the framework's own packing of the same outputs.
#include "frame/reply_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/tests/RealizeFixture.h"
#include "tests/test_iface/ITestIface.h"

namespace {

using rpc::TestRecord;

class ReplySizeTest : public test_support::RealizeFixture {
 protected:
  // Packs the outputs into a real reply as the realization does and
  // returns the size the framework would serialize.
  template <class... Outs>
  std::size_t packed(Outs... outputs) {
    rpc::IReply* reply = factory()->create_reply(nullptr, 0x98100000);
    bool all = (... && (rpc::pack_value(factory(), reply->results(), outputs) == rpc::kPacked));
    EXPECT_TRUE(all);
    std::size_t size = reply->size();
    reply->release();
    (rpc::discard_output(outputs), ...);
    return size;
  }

  static TestRecord row(unsigned int id, const char* name) {
    return TestRecord{id, name != nullptr ? new std::string(name) : nullptr, 7ull << 40};
  }
};

TEST_F(ReplySizeTest, MatchesThePackingOfEveryKindOfOutput) {
  EXPECT_EQ(packed(), rpc::reply_size());
  EXPECT_EQ(packed(true, 5u, 9ull, std::string("abc")),
            rpc::reply_size(true, 5u, 9ull, std::string("abc")));
  EXPECT_EQ(packed(std::string()), rpc::reply_size(std::string()));

  // Record strings are adopted when packed: size first, then pack.
  for (const char* name : {static_cast<const char*>(nullptr), "", "a name of some length"}) {
    TestRecord one = row(1, name);
    std::size_t expected = rpc::reply_size(one);
    EXPECT_EQ(packed(one), expected) << (name ? name : "(null)");
  }

  std::vector<TestRecord> none;
  EXPECT_EQ(packed(none), rpc::reply_size(none));
  std::vector<TestRecord> rows = {row(1, "x"), row(2, nullptr), row(3, "longer text")};
  std::size_t expected = rpc::reply_size(rows, 4u);
  EXPECT_EQ(packed(rows, 4u), expected);
}

TEST_F(ReplySizeTest, AgreesWithTheFrameworkAtTheReplyLimit) {
  // Two rows; the second row's name fills the reply up to the limit, then
  // one byte past it.
  for (std::size_t over : {0u, 1u}) {
    std::vector<TestRecord> rows = {row(1, "first")};
    rows.push_back(row(2, ""));
    std::size_t base = rpc::reply_size(rows);
    rows.back().name->assign(rpc::kMaxReplySize - base + over, 'n');
    std::size_t expected = rpc::reply_size(rows);
    EXPECT_EQ(rpc::kMaxReplySize + over, expected);
    EXPECT_EQ(expected, packed(rows));
  }
}

}  // namespace
