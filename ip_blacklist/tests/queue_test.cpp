// The intake queue and thread, in the test binary's own IPC namespace.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ip_blacklist/CIpcMsgQueue.h"
#include "ip_blacklist/CUnixAddIp.h"
#include "ip_blacklist/IIpBlackListManager.h"
#include "ip_blacklist/tests/BlacklistTest.h"
#include "ip_blacklist/tests/FakeIpFilter.h"
#include "test_support/RunLogCapture.h"

namespace {

using blacklist_test::fake_filter;
using blacklist_test::ip;
using blacklist_test::wait_until;
using rpc::IpScope;

const key_t kKey = rpc::CUnixAddIp::kQueueKey;

// A message as the other agent processes lay it out.
struct RawMessage {
  long type;
  char text[1032];
};

int queue_id() { return ::msgget(kKey, 0); }

RawMessage message_of(long type, const IpScope& scope) {
  RawMessage message;
  std::memset(&message, 0, sizeof message);
  message.type = type;
  std::memcpy(message.text, &scope, sizeof scope);
  return message;
}

// Posts a message the way another agent process (root) does; `length` text
// bytes. Creates the queue as the agent would when it is not there yet.
bool post(long type, const IpScope& scope, std::size_t length = sizeof(RawMessage::text)) {
  int id = ::msgget(kKey, IPC_CREAT | 0600);
  RawMessage message = message_of(type, scope);
  return id >= 0 && ::msgsnd(id, &message, length, IPC_NOWAIT) == 0;
}

unsigned long waiting_messages() {
  struct msqid_ds info;
  int id = queue_id();
  if (id < 0 || ::msgctl(id, IPC_STAT, &info) != 0) return 0;
  return info.msg_qnum;
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!blacklist_test::g_private_ipc)
      GTEST_SKIP() << "no IPC namespace of our own: the machine's queues stay untouched";
    int stale = queue_id();
    if (stale >= 0) ::msgctl(stale, IPC_RMID, nullptr);
    fake_filter().reset();
    dir_.make_dirs("runlog");
    manager_.set_install_dir(dir_.path());
  }
  void TearDown() override {
    manager_.add_ip.shutdown();
    manager_.release();
  }

  void start() { ASSERT_EQ(ec::kBlOk, manager_.init(nullptr)); }
  std::size_t added() { return fake_filter().added().size(); }

  test_support::TempDir dir_{true};
  rpc::IIpBlackListManager manager_;
};

TEST_F(QueueTest, PostedRangeIsAddedLikeAnRpcAdd) {
  start();
  const IpScope scope{ip(10, 1, 1, 1), ip(10, 1, 1, 9), 0};
  ASSERT_TRUE(post(2, scope));
  ASSERT_TRUE(wait_until([this] { return added() == 1; }));
  EXPECT_TRUE(blacklist_test::same(scope, fake_filter().added()[0]));
  EXPECT_EQ(std::vector<std::string>{dir_.path() + "/sec_policy/ip_blacklist.pol"},
            fake_filter().saves());
  EXPECT_EQ("[add blacklist] start_ip:10.1.1.1, end_ip:10.1.1.9, time_out:0",
            blacklist_test::log_messages(dir_).back());
}

TEST_F(QueueTest, WaitingMessagesAreReadInOrderAndOtherTypesStay) {
  // The queue exists before the plug-in starts, with messages waiting.
  const IpScope first{ip(10, 2, 0, 1), ip(10, 2, 0, 1), 60};
  const IpScope second{ip(10, 2, 0, 2), ip(10, 2, 0, 2), 0};
  const IpScope other{ip(10, 9, 9, 9), ip(10, 9, 9, 9), 0};
  ASSERT_TRUE(post(3, other));
  ASSERT_TRUE(post(2, first));
  ASSERT_TRUE(post(1, other));
  ASSERT_TRUE(post(2, second));
  start();
  ASSERT_TRUE(wait_until([this] { return added() == 2; }));
  EXPECT_TRUE(blacklist_test::same(fake_filter().added(), {first, second}));
  EXPECT_EQ(2u, waiting_messages()) << "types 1 and 3 stay in the queue";

  RawMessage left;
  ASSERT_EQ(static_cast<ssize_t>(sizeof left.text),
            ::msgrcv(queue_id(), &left, sizeof left.text, 3, IPC_NOWAIT));
  EXPECT_EQ(0, std::memcmp(left.text, &other, sizeof other)) << "untouched";
}

TEST_F(QueueTest, BadMessagesAreDroppedAndTheNextOnesStillServed) {
  start();
  const IpScope refused{ip(10, 3, 0, 9), ip(10, 3, 0, 1), 0};
  const IpScope good{ip(10, 3, 0, 1), ip(10, 3, 0, 9), 0};
  fake_filter().script_adds({22});
  ASSERT_TRUE(post(2, refused));
  ASSERT_TRUE(post(2, good, 4));  // too short to hold a range
  ASSERT_TRUE(post(2, good));
  ASSERT_TRUE(wait_until([this] { return added() == 1; }));
  EXPECT_TRUE(blacklist_test::same(good, fake_filter().added()[0]));
  EXPECT_EQ(0u, waiting_messages());
  std::vector<std::string> lines = blacklist_test::log_messages(dir_);
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::string("添加失败")));
}

// Sets how many queues this IPC namespace may hold (the namespace's own
// limit, not the machine's); false when it cannot be set.
bool set_queue_limit(const std::string& value) {
  FILE* file = std::fopen("/proc/sys/kernel/msgmni", "w");
  if (file == nullptr) return false;
  bool written = std::fputs(value.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

std::string queue_limit() { return test_support::read_file("/proc/sys/kernel/msgmni"); }

TEST_F(QueueTest, RemovedQueueIsReopenedWithoutSpinning) {
  start();
  ASSERT_TRUE(wait_until([] { return queue_id() >= 0; }));
  const std::string limit = queue_limit();
  // While no queue can be created, the thread fails to reopen; it must try
  // about once a second, not in a tight loop.
  const bool blocked = !limit.empty() && set_queue_limit("0");
  ASSERT_EQ(0, ::msgctl(queue_id(), IPC_RMID, nullptr));
  if (blocked) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    unsigned int failures = manager_.add_ip.failed_receives();
    ASSERT_TRUE(set_queue_limit(limit));
    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 4u) << "failed receives should be paced by the pause";
  } else {
    std::printf("msgmni cannot be set here: the blocked reopen is not exercised\n");
  }
  ASSERT_TRUE(wait_until([] { return queue_id() >= 0; })) << "the thread recreates the queue";

  const IpScope scope{ip(10, 4, 0, 1), ip(10, 4, 0, 2), 30};
  ASSERT_TRUE(post(2, scope));
  ASSERT_TRUE(wait_until([this] { return added() == 1; }));
  std::vector<std::string> lines = blacklist_test::log_messages(dir_);
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("[intake]") == 0; }))
      << "one line per outage";
}

// Fails the test unless queue `id` is owned and was created by root, with
// no access for group or others.
void expect_roots_alone(int id) {
  struct msqid_ds info;
  ASSERT_EQ(0, ::msgctl(id, IPC_STAT, &info)) << std::strerror(errno);
  EXPECT_EQ(0u, info.msg_perm.uid);
  EXPECT_EQ(0u, info.msg_perm.cuid);
  EXPECT_EQ(0600u, info.msg_perm.mode & 0777u) << std::oct << info.msg_perm.mode;
}

TEST_F(QueueTest, TheAgentCreatesAQueueOnlyRootCanReach) {
  if (::geteuid() != 0) GTEST_SKIP() << "the agent runs as root";
  start();
  ASSERT_GE(queue_id(), 0);
  expect_roots_alone(queue_id());
}

// A queue with the agent's key that someone made before the agent opened it.
struct ForeignQueue {
  const char* what;
  uid_t creator;  // who creates it, with `mode`, and posts into it
  unsigned mode;
  uid_t owner;  // the owner its creator then gives it
};

void PrintTo(const ForeignQueue& queue, std::ostream* out) { *out << queue.what; }

const uid_t kNobody = 65534;

const ForeignQueue kForeignQueues[] = {
    {"root's, open to everyone", 0, 0666, 0},
    {"root's, readable by its group", 0, 0640, 0},
    {"root's, handed to another user", 0, 0600, kNobody},
    {"another user's", kNobody, 0600, kNobody},
    {"another user's, handed to root", kNobody, 0600, 0},
};

// Does what `queue` describes in a child process running as its creator:
// creates the queue, posts `message` into it, sets the owner. The queue's id,
// or -1 when a step failed.
int make_foreign_queue(const ForeignQueue& queue, const RawMessage& message) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setuid(queue.creator) != 0) ::_exit(1);
    int id = ::msgget(kKey, IPC_CREAT | IPC_EXCL | queue.mode);
    if (id < 0 || ::msgsnd(id, &message, sizeof message.text, IPC_NOWAIT) != 0) ::_exit(2);
    struct msqid_ds info;
    if (::msgctl(id, IPC_STAT, &info) != 0) ::_exit(3);
    info.msg_perm.uid = queue.owner;
    ::_exit(::msgctl(id, IPC_SET, &info) == 0 ? 0 : 4);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "making the queue failed at step " << WEXITSTATUS(status);
    return -1;
  }
  return queue_id();
}

// The whole IPv4 space but 0.0.0.0 and the broadcast address, persistent:
// what a local user would post to lock everyone out.
const IpScope kLockout{ip(0, 0, 0, 1), ip(255, 255, 255, 254), 0};

class IntruderTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    if (!IsSkipped() && ::geteuid() != 0) GTEST_SKIP() << "the agent runs as root";
  }

  long replacement_lines() {
    std::vector<std::string> lines = run_log_.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("[intake] queue 0x7A6D6C72") == 0;
    });
  }

  // Posts a range as root and waits for it: the only range ever added.
  void expect_only_roots_range_added() {
    const IpScope scope{ip(10, 5, 0, 1), ip(10, 5, 0, 9), 0};
    ASSERT_TRUE(post(2, scope));
    ASSERT_TRUE(wait_until([this] { return added() >= 1; }));
    EXPECT_TRUE(blacklist_test::same(fake_filter().added(), {scope}))
        << "the range posted into the foreign queue was added";
  }

  test_support::RunLogCapture run_log_;
};

class ForeignQueueTest : public IntruderTest, public ::testing::WithParamInterface<ForeignQueue> {};

TEST_P(ForeignQueueTest, IsReplacedAtStartAndNothingInItIsRead) {
  SCOPED_TRACE(GetParam().what);
  const int foreign = make_foreign_queue(GetParam(), message_of(2, kLockout));
  ASSERT_GE(foreign, 0);
  start();
  ASSERT_GE(queue_id(), 0);
  EXPECT_NE(foreign, queue_id()) << "the foreign queue is still the intake";
  expect_roots_alone(queue_id());
  EXPECT_EQ(1, replacement_lines());
  expect_only_roots_range_added();
}

INSTANTIATE_TEST_SUITE_P(Queues, ForeignQueueTest, ::testing::ValuesIn(kForeignQueues),
                         [](const ::testing::TestParamInfo<ForeignQueue>& info) {
                           return "row" + std::to_string(info.index);
                         });

TEST_F(IntruderTest, AQueueMadeWhileTheThreadWaitsToReopenIsReplacedToo) {
  start();
  ASSERT_GE(queue_id(), 0);
  ASSERT_EQ(0, ::msgctl(queue_id(), IPC_RMID, nullptr));
  // The thread pauses about a second before it reopens: time enough to take
  // the key with a queue open to everyone and post into it (done here,
  // without a child process, to stay well inside that second).
  const int foreign = ::msgget(kKey, IPC_CREAT | IPC_EXCL | 0666);
  ASSERT_GE(foreign, 0) << std::strerror(errno);
  RawMessage lockout = message_of(2, kLockout);
  ASSERT_EQ(0, ::msgsnd(foreign, &lockout, sizeof lockout.text, IPC_NOWAIT));
  ASSERT_TRUE(wait_until([foreign] { return queue_id() >= 0 && queue_id() != foreign; }))
      << "the foreign queue was kept";
  expect_roots_alone(queue_id());
  expect_only_roots_range_added();
  // The thread logs once the new queue is there, before it reads from it.
  EXPECT_EQ(1, replacement_lines());
}

TEST(IpcMsgQueueTest, AForeignQueueThatCannotBeReplacedFailsTheOpen) {
  if (!blacklist_test::g_private_ipc) GTEST_SKIP() << "no IPC namespace of our own";
  const key_t key = 0x7A6D0002;
  int foreign = ::msgget(key, IPC_CREAT | IPC_EXCL | 0666);
  ASSERT_GE(foreign, 0) << std::strerror(errno);
  const std::string limit = queue_limit();
  // With no queue allowed, the foreign one can be removed but not replaced.
  if (limit.empty() || !set_queue_limit("0")) {
    ::msgctl(foreign, IPC_RMID, nullptr);
    GTEST_SKIP() << "msgmni cannot be set here";
  }
  test_support::RunLogCapture run_log;
  CIpcMsgQueue queue;
  const int opened = queue.init(key);
  ASSERT_TRUE(set_queue_limit(limit));
  EXPECT_EQ(-1, opened);
  EXPECT_EQ(-1, queue.id());
  EXPECT_EQ(-1, ::msgget(key, 0)) << "the foreign queue is still there";
  EXPECT_TRUE(run_log.saw("creating it anew failed")) << ::testing::PrintToString(run_log.lines());
  int left = ::msgget(key, 0);
  if (left >= 0) ::msgctl(left, IPC_RMID, nullptr);
}

TEST(IpcMsgQueueTest, SendAndReceiveKeepTheirLimits) {
  if (!blacklist_test::g_private_ipc) GTEST_SKIP() << "no IPC namespace of our own";
  CIpcMsgQueue queue;
  ASSERT_EQ(0, queue.init(0x7A6D0001));
  const char data[] = "abc";
  char big[CIpcMsgQueue::kTextSize + 1] = {0};
  EXPECT_FALSE(queue.send_msg(5, nullptr, 3));
  EXPECT_FALSE(queue.send_msg(5, big, sizeof big));
  EXPECT_FALSE(queue.recv_msg(5, nullptr, 3));

  // A full queue refuses at once instead of blocking the sender.
  struct msqid_ds info;
  ASSERT_EQ(0, ::msgctl(queue.id(), IPC_STAT, &info));
  info.msg_qbytes = CIpcMsgQueue::kTextSize;
  ASSERT_EQ(0, ::msgctl(queue.id(), IPC_SET, &info));
  EXPECT_TRUE(queue.send_msg(5, data, sizeof data));
  EXPECT_FALSE(queue.send_msg(5, data, sizeof data));
  EXPECT_EQ(EAGAIN, queue.last_error());

  char out[sizeof data] = {0};
  EXPECT_TRUE(queue.recv_msg(5, out, sizeof out));
  EXPECT_STREQ("abc", out);
  EXPECT_TRUE(queue.destory_mq());
  EXPECT_FALSE(queue.recv_msg(5, out, sizeof out)) << "a removed queue is a lasting failure";
}

}  // namespace
