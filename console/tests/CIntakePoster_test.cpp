// Runs in an IPC namespace of its own, so the machine's queues stay untouched.
#include "console/CIntakePoster.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace console {
namespace {

// Layout msgrcv fills: the long type followed by exactly kTextSize bytes of text, the size the
// poster sends.
struct Message {
  long type;
  char text[CIntakePoster::kTextSize];
};

class CIntakePosterTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. If unshare fails, SetUp skips every test and reports the reason
  // kept in why_.
  static void SetUpTestSuite() {
    // Namespaces belong to the calling thread; gtest runs every test on it.
    private_ipc_ = ::unshare(CLONE_NEWIPC) == 0;
    if (!private_ipc_) why_ = std::string("unshare(CLONE_NEWIPC) refused: ") + std::strerror(errno);
  }

  void SetUp() override {
    if (!private_ipc_) GTEST_SKIP() << why_ << "; cannot test without a private IPC namespace";
  }

  // Removes the intake queue after each test so the next one starts without it. With flags 0,
  // msgget only opens an existing queue and never makes one.
  void TearDown() override {
    int queue = ::msgget(CIntakePoster::kIntakeKey, 0);
    if (queue >= 0) ::msgctl(queue, IPC_RMID, nullptr);
  }

  static bool private_ipc_;
  static std::string why_;
};

bool CIntakePosterTest::private_ipc_ = false;
std::string CIntakePosterTest::why_;

// The poster must not create the queue: after the failed post, msgget without IPC_CREAT still
// fails with ENOENT. The error text names the key in hex.
TEST_F(CIntakePosterTest, WithoutAQueueNothingIsPostedNorCreated) {
  std::string error;
  EXPECT_FALSE(CIntakePoster().post({1, 2, 0}, error));
  EXPECT_NE(std::string::npos, error.find("no agent is reading it")) << error;
  EXPECT_NE(std::string::npos, error.find("0x7A6D6C72")) << error;
  EXPECT_EQ(-1, ::msgget(CIntakePoster::kIntakeKey, 0));
  EXPECT_EQ(ENOENT, errno);
}

TEST_F(CIntakePosterTest, PostsTypeTwoMessagesInOrderWithTheRangeFirst) {
  int queue = ::msgget(CIntakePoster::kIntakeKey, IPC_CREAT | 0600);
  ASSERT_GE(queue, 0) << std::strerror(errno);
  // Both scopes are posted, then read back with type 0, which takes the oldest message of any
  // type. This checks order, type 2 and the full kTextSize length of each message.
  const rpc::IpScope posted[] = {{0x0A010101, 0x0A010109, 0}, {0x0A000001, 0x0A000001, 300}};
  std::string error;
  for (const rpc::IpScope& scope : posted) ASSERT_TRUE(CIntakePoster().post(scope, error)) << error;

  for (const rpc::IpScope& scope : posted) {
    Message message;
    // Filling the buffer with 0x5A first means the padding check only passes if the poster itself
    // wrote zeros after the IpScope bytes.
    std::memset(&message, 0x5A, sizeof message);
    // IPC_NOWAIT makes a missing message fail the test at once instead of blocking.
    ssize_t size = ::msgrcv(queue, &message, sizeof message.text, 0, IPC_NOWAIT);
    ASSERT_EQ(static_cast<ssize_t>(CIntakePoster::kTextSize), size) << std::strerror(errno);
    EXPECT_EQ(2, message.type);
    rpc::IpScope got;
    std::memcpy(&got, message.text, sizeof got);
    EXPECT_EQ(scope.start_ip, got.start_ip);
    EXPECT_EQ(scope.end_ip, got.end_ip);
    EXPECT_EQ(scope.time_out, got.time_out);
    EXPECT_EQ(std::string(sizeof message.text - sizeof got, '\0'),
              std::string(message.text + sizeof got, sizeof message.text - sizeof got));
  }
}

TEST_F(CIntakePosterTest, AFullQueueIsReportedWithoutBlocking) {
  int queue = ::msgget(CIntakePoster::kIntakeKey, IPC_CREAT | 0600);
  ASSERT_GE(queue, 0) << std::strerror(errno);
  msqid_ds info;
  ASSERT_EQ(0, ::msgctl(queue, IPC_STAT, &info));
  // With msg_qbytes lowered to one message's size, a second post could only succeed by waiting for
  // room. The test expects it to fail at once, with "is full".
  info.msg_qbytes = CIntakePoster::kTextSize;  // room for exactly one message
  ASSERT_EQ(0, ::msgctl(queue, IPC_SET, &info)) << std::strerror(errno);
  std::string error;
  EXPECT_TRUE(CIntakePoster().post({1, 1, 0}, error)) << error;
  EXPECT_FALSE(CIntakePoster().post({2, 2, 0}, error));
  EXPECT_NE(std::string::npos, error.find("is full")) << error;
}

// Posts `scope` from a child process running as `uid`; the poster's error
// text, or "posted" when posting worked.
std::string post_as(uid_t uid, const rpc::IpScope& scope) {
  // The child sets its uid, posts, and writes its outcome to the pipe. The parent reads until end
  // of file, which arrives once the child exits, because the parent closed its own write end
  // first.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::string("pipe: ") + std::strerror(errno);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string error;
    if (::setuid(uid) != 0)
      error = "setuid failed";
    else if (CIntakePoster().post(scope, error))
      error = "posted";
    ssize_t written = ::write(pipe_ends[1], error.data(), error.size());
    ::_exit(written == static_cast<ssize_t>(error.size()) ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  // child > 0 covers a failed fork: nothing is read, and "no child" is returned below.
  while (child > 0 && (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  return text;
}

TEST_F(CIntakePosterTest, OnlyRootCanPostToTheAgentsQueue) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the agent's queue";
  // The queue is owned by root with mode 0600, so the child running as 65534 gets "requires root"
  // and msg_qnum stays 0. A child that stays at uid 0 posts.
  int queue = ::msgget(CIntakePoster::kIntakeKey, IPC_CREAT | 0600);  // as the agent makes it
  ASSERT_GE(queue, 0) << std::strerror(errno);
  std::string error = post_as(65534, {1, 2, 0});
  EXPECT_NE(std::string::npos, error.find("requires root")) << error;
  EXPECT_NE(std::string::npos, error.find("nothing was posted")) << error;
  msqid_ds info;
  ASSERT_EQ(0, ::msgctl(queue, IPC_STAT, &info));
  EXPECT_EQ(0u, info.msg_qnum);
  EXPECT_EQ("posted", post_as(0, {1, 2, 0}));
}

}  // namespace
}  // namespace console
