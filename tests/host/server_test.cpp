// The host's console server in this process, with time-outs short enough to
// watch: idle connections, and clients that do not read their replies.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/fwbase.h"
#include "host/CPluginLoader.h"
#include "host/CRequestHandler.h"
#include "host/CServer.h"
#include "host/CSocketFile.h"
#include "platform/base/CRpcService.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/host/ConsoleClient.h"

namespace {

using test_host::Client;
using test_host::Frame;

const char kTestIface[] = "ITestIface";
const char kRpcObjectName[] = "obj.fws.rpc";
const long long kNever = 3600 * 1000;  // a time-out no test reaches

// A server on a socket of a temporary directory, answering with the test
// interface's plug-in. The plug-in is loaded once for all the tests (its
// code stays mapped, so it cannot be loaded twice), as the host does it:
// after the framework's rpc object is registered.
class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new rpc::CRpcService;
    fwbase::IFWBase::instance()->global_env()->register_object(kRpcObjectName, service_);
    plugins_ = new host::CPluginLoader;
    plugins_->load(AGENT_LIB_DIR, {"libtest_iface_linux.so"});
  }
  static void TearDownTestSuite() {
    delete plugins_;
    fwbase::IFWBase::instance()->global_env()->unregister_object(kRpcObjectName);
    delete service_;
  }

  ServerTest()
      : socket_(dir_.file("agent.sock")),
        factory_(*service_->factory()),
        status_(*plugins_, env_, factory_, dir_.path(), path()),
        handler_(*plugins_, factory_, *fwbase::IFWBase::instance()->block_allocator(), status_) {}

  void SetUp() override {
    ASSERT_EQ(plugins_->names().size(), 1u);
    std::string error;
    ASSERT_TRUE(socket_.open(error)) << error;
  }

  void start(unsigned threads, long long idle_ms, long long reply_wait_ms) {
    host::ServerTimeouts timeouts;
    timeouts.idle_ms = idle_ms;
    timeouts.reply_wait_ms = reply_wait_ms;
    server_.reset(new host::CServer(handler_, threads, timeouts));
    std::string error;
    ASSERT_TRUE(server_->start(socket_.fd(), error)) << error;
  }

  std::string path() const { return dir_.file("agent.sock"); }
  std::string request(const std::string& method, const std::vector<rpc::IParams*>& args) {
    return test_host::framed(test_host::request_block(factory_, kTestIface, method, args));
  }
  rpc::IParams* u32(unsigned int value) { return test_host::u32(factory_, value); }
  // Calls echo_u32 on `client`; true when the value comes back.
  bool echo(Client& client, unsigned int value) {
    if (!client.send_raw(request("echo_u32", {u32(value)}))) return false;
    Frame frame;
    return client.read(frame) && frame.type == wire::kFrameFinal && frame.code == ec::kRpcOk;
  }

  // Descriptors open in this process.
  static std::size_t open_fds() {
    std::size_t count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
    return count;
  }
  // Sends `requests` as fast as the socket takes them, without waiting;
  // stops early once the host takes no more.
  static void flood(Client& client, const std::string& request, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += request;
    std::size_t sent = 0;
    for (int stalls = 0; sent < all.size() && stalls < 100;) {
      ssize_t n =
          ::send(client.fd(), all.data() + sent, all.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else {
        ++stalls;
        ::usleep(10000);
      }
    }
  }
  // Waits (up to 10 s) until the replies waiting unread in `client`'s
  // socket stop growing: the host has then written all the socket takes.
  static void wait_backed_up(Client& client) {
    int last = -1;
    for (int round = 0; round < 100; ++round) {
      ::usleep(100000);
      int unread = 0;
      ::ioctl(client.fd(), FIONREAD, &unread);
      if (unread > 0 && unread == last) return;
      last = unread;
    }
  }
  // True when the host closes `client`'s connection within 30 s. Reads
  // nothing: the replies stay unread.
  static bool closed_unread(Client& client) {
    pollfd watch = {client.fd(), POLLRDHUP, 0};
    return ::poll(&watch, 1, 30000) == 1 && (watch.revents & (POLLRDHUP | POLLHUP)) != 0;
  }

  static rpc::CRpcService* service_;
  static host::CPluginLoader* plugins_;
  test_support::TempDir dir_;
  host::CSocketFile socket_;
  rpc::IRpcFactory& factory_;
  fwbase::CGlobalEnv env_;
  host::CStatus status_;
  host::CRequestHandler handler_;
  std::unique_ptr<host::CServer> server_;  // stopped before the plug-ins go
};

rpc::CRpcService* ServerTest::service_ = nullptr;
host::CPluginLoader* ServerTest::plugins_ = nullptr;

TEST_F(ServerTest, IdleConnectionsAreClosedButNotThoseInACall) {
  start(2, 300, kNever);
  const std::size_t fds_before = open_fds();
  // A call that outlasts the idle time several times over.
  Client busy(path());
  ASSERT_TRUE(busy.send_raw(request("sleep_ms", {u32(1500)})));
  // A full table of idle connections; the first sent half a request.
  std::vector<std::unique_ptr<Client> > idle;
  for (std::size_t i = 0; i < host::CServer::kMaxConnections - 1; ++i) {
    idle.emplace_back(new Client(path()));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  ASSERT_TRUE(idle[0]->send_raw(request("echo_u32", {u32(1)}).substr(0, 6)));
  for (std::size_t i = 0; i < idle.size(); ++i) {
    ASSERT_TRUE(idle[i]->closed_by_host()) << i;
  }
  // The host's ends are closed as well: the busy connection's two ends and
  // the idle clients' own ends are all that is left.
  const std::size_t fds_left = fds_before + 2 + idle.size();
  for (int wait = 0; wait < 100 && open_fds() > fds_left; ++wait) ::usleep(100000);
  EXPECT_LE(open_fds(), fds_left);
  Frame frame;
  ASSERT_TRUE(busy.read(frame));
  EXPECT_EQ(frame.code, ec::kRpcOk);
  // A new client is served, and so is the one that was busy.
  Client late(path());
  EXPECT_TRUE(echo(late, 2));
  EXPECT_TRUE(echo(busy, 3));
}

// The sweep's timer runs only while there are connections; one that comes
// after the host was left alone is watched again.
TEST_F(ServerTest, IdleConnectionsAreClosedAfterTheHostWasLeftAlone) {
  start(2, 300, kNever);
  for (int round = 0; round < 3; ++round) {
    Client idle(path());
    ASSERT_TRUE(idle.connected()) << round;
    ASSERT_TRUE(idle.closed_by_host()) << round;
    ::usleep(500000);  // several sweep periods with no connection at all
  }
}

TEST_F(ServerTest, AClientThatDoesNotReadHoldsUpNoOneAndIsClosedAfterTheReplyWait) {
  // One worker: a worker waiting on the slow reader would stall everyone.
  start(1, kNever, 3000);
  Client slow(path());
  flood(slow, request("echo_u32", {u32(1)}), 5000);
  wait_backed_up(slow);
  Client other(path());
  EXPECT_TRUE(echo(other, 2));
  // The slow connection is still open: the host takes another request.
  EXPECT_TRUE(slow.send_raw(request("echo_u32", {u32(3)})));
  EXPECT_TRUE(closed_unread(slow));
  EXPECT_TRUE(echo(other, 4));
}

TEST_F(ServerTest, AClientThatDoesNotReadIsClosedOnceItsRepliesPassTheByteBound) {
  start(1, kNever, kNever);
  Client slow(path());
  const unsigned int size = 60000;
  const int count = 2 * host::CConnection::kMaxQueuedBytes / size;
  flood(slow, request("big_reply", {u32(size)}), count);
  wait_backed_up(slow);
  EXPECT_TRUE(closed_unread(slow));
  Client other(path());
  EXPECT_TRUE(echo(other, 1));
}

}  // namespace
