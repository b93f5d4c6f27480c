// agentctl blacklist driving a real agent_host that has loaded the IP
// blacklist plug-in. The host runs in mount, network and IPC namespaces of
// its own: its packet filter and its intake queue never touch the machine.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/wire.h"
#include "platform/base/CRpcService.h"
#include "test_support/CHostProcess.h"
#include "test_support/CProgram.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "tests/e2e/SharedHost.h"

namespace {

using test_support::CProgram;

// The rule file path, relative to the test's TempDir, in which persistent bans are expected.
const char kRuleFile[] = "install/sec_policy/ip_blacklist.pol";
const char kIface[] = "IIpBlackListManager";

// Sorting makes comparisons independent of the order in which the agent lists entries.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// /proc/<pid>/ns/<kind> is a link whose text names the namespace, and two processes share a
// namespace exactly when the texts match; an unreadable link gives "", and at most 127 bytes are
// kept.
std::string namespace_of(const std::string& pid, const char* kind) {
  char target[128] = {0};
  std::string link = "/proc/" + pid + "/ns/" + kind;
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// `count` IpScope records 10.<i>.0.1-10.<i>.0.9 ... as a JSON array.
std::string scopes_json(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    unsigned start = 0x0B000000u + static_cast<unsigned>(i) * 16;
    json += (i ? "," : "") + std::string("{\"start_ip\":") + std::to_string(start) +
            ",\"end_ip\":" + std::to_string(start + 9) + ",\"time_out\":0}";
  }
  return json + "]";
}

// agentctl against the running `host`, optionally inside its IPC namespace
// (where its intake queue is).
CProgram::Outcome run_agentctl(const test_support::CHostProcess& host,
                               const test_support::TempDir& dir, std::vector<std::string> args,
                               bool in_host_ipc = false) {
  // The agentctl path and the host's socket go ahead of the caller's arguments.
  args.insert(args.begin(),
              {std::string(AGENT_BIN_DIR) + "/agentctl", "--socket", host.socket_path()});
  // When in_host_ipc is set, the host's IPC namespace is handed to CProgram::run, which "blacklist
  // post" needs because the intake queue lives there.
  return CProgram::run(args, dir.path(), in_host_ipc ? host.ipc_namespace() : "");
}

// Loads only the ip_blacklist plug-in over the given install directory; it serves both first
// starts and restarts.
bool start_blacklist_host(test_support::CHostProcess& host, const std::string& install) {
  return host.start(std::string(AGENT_BIN_DIR) + "/agent_host", install, AGENT_LIB_DIR,
                    "ip_blacklist");
}

class BlacklistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test_support::CHostProcess::namespaces_available(why)) GTEST_SKIP() << why;
    // The TempDir and host are made only after the namespace check, so a skipped test creates
    // neither; install/sec_policy exists before the host starts.
    dir_.reset(new test_support::TempDir());
    dir_->make_dirs("install/sec_policy");
    install_ = dir_->file("install");
    host_.reset(new test_support::CHostProcess(dir_->file("host.log")));
    host_->use_private_namespaces(install_);
    // A fatal failure inside start_host counts as a failure of SetUp, so the test body does not
    // run.
    start_host();
  }

  void TearDown() override {
    // host_ is null when the test was skipped, and pid() is not positive when the host never
    // started, so there is nothing to stop in either case.
    if (host_ && host_->pid() > 0) {
      EXPECT_EQ(0, host_->stop()) << host_->log_text();
    }
  }

  // ASSERT_TRUE returns only from this helper, so when called mid-test after a stop, the body goes
  // on and its later checks fail.
  void start_host() {
    ASSERT_TRUE(start_blacklist_host(*host_, install_)) << host_->error() << "\n"
                                                        << host_->log_text();
  }

  CProgram::Outcome agentctl(std::vector<std::string> args, bool in_host_ipc = false) {
    return run_agentctl(*host_, *dir_, args, in_host_ipc);
  }

  // Runs `blacklist ARGS`, expecting success.
  std::string blacklist_ok(std::vector<std::string> args) {
    args.insert(args.begin(), "blacklist");
    CProgram::Outcome run = agentctl(args);
    // args[1] is the subcommand, because "blacklist" now sits at args[0].
    EXPECT_EQ(0, run.status) << args[1] << ": " << run.err;
    EXPECT_EQ("", run.err) << args[1];
    return run.out;
  }

  std::vector<std::string> listed(const std::string& part = std::string()) {
    std::vector<std::string> args = {"list"};
    if (!part.empty()) args.push_back(part);
    // part is "--temp" or "--persis" to list one kind only; empty lists both.
    return sorted_lines(blacklist_ok(args));
  }

  std::unique_ptr<test_support::TempDir> dir_;
  std::unique_ptr<test_support::CHostProcess> host_;
  std::string install_;
};

TEST_F(BlacklistTest, TheHostRunsInNamespacesOfItsOwn) {
  std::string child = std::to_string(host_->pid());
  for (const char* kind : {"net", "ipc", "mnt"}) {
    // Each namespace kind of the host must differ from this process's.
    EXPECT_NE(namespace_of("self", kind), namespace_of(child, kind)) << kind;
    // Without this check, an unreadable host link would give "" and still differ from this
    // process's text.
    EXPECT_NE("", namespace_of(child, kind)) << kind;
  }
}

TEST_F(BlacklistTest, SwitchesAddsListsDeletesAndClears) {
  // Walks one host through the whole command set in order, with exact output strings.
  EXPECT_EQ("IP filtering is on\n", blacklist_ok({"filter", "on"}));
  EXPECT_EQ("the persistent blacklist is on\n", blacklist_ok({"persis", "on"}));
  // With --timeout an entry is temporary and is listed with "timeout=300"; without it the entry is
  // persistent.
  EXPECT_EQ("added 10.0.0.1-10.0.0.255 (temporary, 300 s)\n",
            blacklist_ok({"add", "10.0.0.1-10.0.0.255", "--timeout", "300"}));
  // A single address becomes a range from itself to itself.
  EXPECT_EQ("added 10.0.1.5-10.0.1.5 (persistent)\n", blacklist_ok({"add", "10.0.1.5"}));
  blacklist_ok({"add", "192.168.0.0-192.168.255.255"});

  EXPECT_EQ((std::vector<std::string>{"10.0.0.1-10.0.0.255 timeout=300", "10.0.1.5-10.0.1.5",
                                      "192.168.0.0-192.168.255.255"}),
            listed());
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1-10.0.0.255 timeout=300"}), listed("--temp"));
  EXPECT_EQ((std::vector<std::string>{"10.0.1.5-10.0.1.5", "192.168.0.0-192.168.255.255"}),
            listed("--persis"));

  EXPECT_EQ("deleted 10.0.1.5-10.0.1.5\n", blacklist_ok({"del", "10.0.1.5"}));
  // Deleting an entry that is already gone exits with 1 and puts the agent's code on stderr.
  CProgram::Outcome again = agentctl({"blacklist", "del", "10.0.1.5"});
  EXPECT_EQ(1, again.status);
  EXPECT_NE(std::string::npos, again.err.find("blacklist del 10.0.1.5 failed: 0x183C0000"))
      << again.err;

  // clear --temp removes only the temporary entry and leaves both persistent ones but the deleted
  // 10.0.1.5.
  EXPECT_EQ("cleared the temporary blacklist\n", blacklist_ok({"clear", "--temp"}));
  EXPECT_EQ((std::vector<std::string>{"192.168.0.0-192.168.255.255"}), listed());
  EXPECT_EQ("cleared the blacklist\n", blacklist_ok({"clear"}));
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ("IP filtering is off\n", blacklist_ok({"filter", "off"}));
  EXPECT_EQ("the persistent blacklist is off\n", blacklist_ok({"persis", "off"}));
}

TEST_F(BlacklistTest, ABatchOfExactlyOneReplyListsInFull) {
  // 2,000 entries come back as one intermediate reply and an empty final one.
  CProgram::Outcome add =
      agentctl({"call", kIface, "add_ip_scope_into_blacklist2", scopes_json(2000)});
  ASSERT_EQ(0, add.status) << add.err;
  blacklist_ok({"add", "10.0.0.1", "--timeout", "60"});
  // The one temporary entry sorts first as text ("10." before "11."), followed by the batch's
  // first range.
  std::vector<std::string> all = listed();
  // 2000 from the batch plus the one added afterwards.
  ASSERT_EQ(2001u, all.size());
  EXPECT_EQ("10.0.0.1-10.0.0.1 timeout=60", all[0]);
  EXPECT_EQ("11.0.0.0-11.0.0.9", all[1]);
  // Every batch entry has time_out 0, so all 2000 are persistent.
  EXPECT_EQ(2000u, listed("--persis").size());
}

TEST_F(BlacklistTest, PersistentEntriesSurviveARestart) {
  blacklist_ok({"add", "10.0.1.5-10.0.1.6"});
  blacklist_ok({"add", "10.0.2.5", "--timeout", "600"});
  blacklist_ok({"add", "172.16.0.1"});
  blacklist_ok({"del", "172.16.0.1"});
  // The rule file must hold something before the restart for the list afterwards to come from it.
  EXPECT_NE("", dir_->read(kRuleFile));
  ASSERT_EQ(0, host_->stop()) << host_->log_text();
  start_host();
  EXPECT_EQ((std::vector<std::string>{"10.0.1.5-10.0.1.6"}), listed());
}

TEST_F(BlacklistTest, ClearingEverythingIsSavedToo) {
  blacklist_ok({"add", "10.0.1.5"});
  blacklist_ok({"add", "10.0.2.5", "--timeout", "600"});
  EXPECT_EQ("cleared the blacklist\n", blacklist_ok({"clear"}));
  ASSERT_EQ(0, host_->stop()) << host_->log_text();
  start_host();
  EXPECT_TRUE(listed().empty());
}

TEST_F(BlacklistTest, PostedRangesAreAdded) {
  // post runs inside the host's IPC namespace and goes through the intake queue; its output
  // reports the post, but the entry shows up only once the intake thread handles it.
  CProgram::Outcome post = agentctl({"blacklist", "post", "10.1.1.1-10.1.1.9"}, true);
  ASSERT_EQ(0, post.status) << post.err;
  EXPECT_NE(std::string::npos, post.out.find("posted 10.1.1.1-10.1.1.9 (persistent)")) << post.out;
  ASSERT_EQ(0, agentctl({"blacklist", "post", "10.2.2.2", "--timeout", "90"}, true).status);
  std::vector<std::string> expected = {"10.1.1.1-10.1.1.9", "10.2.2.2-10.2.2.2 timeout=90"};
  // The intake thread adds them on its own time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 20 ms for up to 20 s; the EXPECT after the loop reports the last listing when it
  // never matched.
  while (listed() != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(expected, listed());
  // The posted persistent range reaches the rule file too.
  EXPECT_NE(std::string::npos, dir_->read(kRuleFile).find("10.1.1.1")) << dir_->read(kRuleFile);
}

TEST_F(BlacklistTest, BadRangesAreRefusedAndTheAgentKeepsServing) {
  // The agent refuses what reaches it; agentctl refuses such ranges itself.
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* error;
  } rows[] = {
      {{"call", kIface, "add_ip_scope_into_blacklist",
        R"({"start_ip":167772169,"end_ip":167772161,"time_out":0})"},
       1,
       "0x183C0008"},
      {{"call", kIface, "add_ip_scope_into_blacklist",
        R"({"start_ip":0,"end_ip":4294967295,"time_out":0})"},
       1,
       "0x183C0008"},
      {{"blacklist", "add", "0.0.0.0-255.255.255.255"},
       2,
       "the packet filter refuses range \"0.0.0.0-255.255.255.255\""},
      {{"blacklist", "post", "0.0.0.0-255.255.255.255"}, 2, "the packet filter refuses range"},
  };
  for (const auto& row : rows) {
    CProgram::Outcome run = agentctl(row.args);
    EXPECT_EQ(row.status, run.status) << row.args.back();
    // stdout and stderr are searched together because a refused call prints its code in the JSON
    // line on stdout, while agentctl's own refusals go to stderr.
    EXPECT_NE(std::string::npos, (run.out + run.err).find(row.error))
        << row.args.back() << ": " << run.out << run.err;
  }
  // An ordinary add afterwards shows that the host still answers and that no refused range got in.
  blacklist_ok({"add", "10.0.0.1"});
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1-10.0.0.1"}), listed());
}

TEST_F(BlacklistTest, RangesAtTheEdgesOfTheAddressSpaceAreOrdinaryBans) {
  // The first and last blocks of the address space are accepted like any other range; only the
  // whole space was refused above.
  blacklist_ok({"add", "0.0.0.0-0.255.255.255"});
  blacklist_ok({"add", "240.0.0.0-255.255.255.255"});
  ASSERT_EQ(0, agentctl({"blacklist", "post", "0.0.0.0"}, true).status);
  const std::vector<std::string> expected = {"0.0.0.0-0.0.0.0", "0.0.0.0-0.255.255.255",
                                             "240.0.0.0-255.255.255.255"};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (listed() != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(expected, listed()) << "the posted one too";
  ASSERT_EQ(0, host_->stop()) << host_->log_text();
  start_host();
  EXPECT_EQ(expected, listed()) << "the rule file keeps them";
}

TEST_F(BlacklistTest, AnOverLongBatchIsRefusedAndTheAgentKeepsServing) {
  // agentctl refuses such a request itself; this one goes straight to the socket.
  rpc::CRpcService service;
  // Builds the request through the RPC factory: 4000 ranges, twice the batch that listed in full,
  // serialized and wrapped in a request block larger than kMaxRequestBody.
  rpc::IRpcFactory& factory = *service.factory();
  rpc::IRequest* request = factory.create_request("add_ip_scope_into_blacklist2");
  ASSERT_NE(nullptr, request);
  std::vector<rpc::IParams*> elements;
  for (unsigned i = 0; i < 4000; ++i) {
    rpc::IParams* element = factory.create_list();
    // Each element is a list of three u32 values, start, start + 9 and time_out 0, in the same
    // order as the IpScope fields scopes_json sends.
    for (unsigned value : {0x0B000000u + i * 16, 0x0B000000u + i * 16 + 9, 0u}) {
      element->append(factory.create_value(rpc::kTypeUInt32, &value, rpc::kCopy));
    }
    elements.push_back(element);
  }
  request->params()->append(factory.create_value(rpc::kTypeArray, &elements, rpc::kCopy));
  std::string payload(request->size(), '\0');
  // size() gives the serialized length, and serialize must fill exactly that many bytes.
  ASSERT_EQ(payload.size(), request->serialize(&payload[0], payload.size()));
  request->release();
  std::string block = wire::make_request_block(kIface, payload);
  // A block at or below the limit would not exercise the refusal, so the test stops here if the
  // block is too small.
  ASSERT_GT(block.size(), wire::kMaxRequestBody);
  int fd = wire::connect_unix(host_->socket_path());
  ASSERT_GE(fd, 0);
  std::string body;
  // The host may answer or drop the connection; both outcomes are accepted, and only an answer is
  // checked for a failing code.
  bool answered = wire::write_frame(fd, block.data(), block.size()) &&
                  wire::read_frame(fd, body, wire::kMaxReplyBody);
  ::close(fd);
  if (answered) {
    ASSERT_GE(body.size(), wire::kReplyHeader);
    // The code is read as a u32 starting at byte 1 of the reply body.
    EXPECT_TRUE(ec::failed(wire::get_u32(reinterpret_cast<const unsigned char*>(body.data()) + 1)));
  }
  // Nothing from the oversized batch got in, and the host still takes an ordinary add afterwards.
  EXPECT_TRUE(listed().empty());
  blacklist_ok({"add", "10.0.0.1"});
  EXPECT_EQ(1u, listed().size());
}

TEST(BlacklistInstallDirTest, APersistentBanStaysUnderTheHostsInstallDirectory) {
  // A machine that names no install directory (no /var/log/version_control),
  // and a host given one of its own: the ban must be kept there, not under
  // the default directory.
  std::string why;
  if (!test_support::CHostProcess::namespaces_available(why)) GTEST_SKIP() << why;
  test_support::TempDir dir;
  // Only install is made here, so install/sec_policy, checked at the end, has to come from the
  // agent.
  dir.make_dirs("install");
  const std::string install = dir.file("install");
  test_support::CHostProcess host(dir.file("host.log"));
  host.use_private_namespaces_unnamed();
  ASSERT_TRUE(start_blacklist_host(host, install)) << host.error() << "\n" << host.log_text();
  CProgram::Outcome add = run_agentctl(host, dir, {"blacklist", "add", "10.9.9.9"});
  EXPECT_EQ(0, add.status) << add.err;
  EXPECT_EQ("added 10.9.9.9-10.9.9.9 (persistent)\n", add.out);
  // The host is stopped and started again over the same install directory, so the ban in the list
  // must come from the rule file.
  ASSERT_EQ(0, host.stop()) << host.log_text();

  ASSERT_TRUE(start_blacklist_host(host, install)) << host.error() << "\n" << host.log_text();
  CProgram::Outcome list = run_agentctl(host, dir, {"blacklist", "list"});
  EXPECT_EQ("10.9.9.9-10.9.9.9\n", list.out) << list.err;
  EXPECT_EQ(0, host.stop()) << host.log_text();
  // The ban sits on a line of its own in the rule file under this test's install directory.
  EXPECT_NE(std::string::npos, dir.read(kRuleFile).find("\n10.9.9.9-10.9.9.9\n"));
  struct stat st;
  ASSERT_EQ(0, ::stat(dir.file("install/sec_policy").c_str(), &st));
  // Only the permission bits are compared, so the directory must be 0700 whatever the file type
  // bits are.
  EXPECT_EQ(0700u, st.st_mode & 07777) << "made by the agent, for root only";
}

TEST(BlacklistDiskTest, OnAFullDiskOnlySavedBansAreAcknowledgedAndAllOfThemSurvive) {
  std::string why;
  if (!test_support::CHostProcess::namespaces_available(why)) GTEST_SKIP() << why;
  // This process moves into a mount namespace of its own, where a small
  // tmpfs is the rule file's directory; the host's namespaces are copies of
  // it and share that tmpfs, across restarts too.
  ASSERT_EQ(0, ::unshare(CLONE_NEWNS)) << std::strerror(errno);
  // A recursive private mount keeps the tmpfs below out of the machine's namespace.
  ASSERT_EQ(0, ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
  test_support::TempDir dir;
  dir.make_dirs("install/sec_policy");
  const std::string install = dir.file("install");
  // A 64 KiB tmpfs becomes the rule file's directory, so it fills after a small number of bans.
  ASSERT_EQ(0, ::mount("tmpfs", dir.file("install/sec_policy").c_str(), "tmpfs", 0,
                       "size=64k,mode=0700"));
  test_support::CHostProcess host(dir.file("host.log"));
  host.use_private_namespaces(install);
  ASSERT_TRUE(start_blacklist_host(host, install)) << host.error() << "\n" << host.log_text();

  std::vector<std::string> acknowledged;
  int refused = 0;
  // 250 adds, with the tmpfs filled after the first 20, so later adds run into a full disk when
  // the agent saves the rule file.
  for (unsigned n = 0; n < 250; ++n) {
    if (n == 20) {
      // fill_file_system writes filler blocks until the tmpfs has no room left.
      ASSERT_TRUE(test_support::fill_file_system(dir.file("install/sec_policy/filler")));
    }
    const std::string range = "10.7." + std::to_string(n) + ".1-10.7." + std::to_string(n) + ".9";
    CProgram::Outcome add = run_agentctl(host, dir, {"blacklist", "add", range});
    if (add.status == 0) {
      acknowledged.push_back(range);
    } else {
      ++refused;
      // A refused add carries the same code as the delete of an absent entry in the test above.
      EXPECT_NE(std::string::npos, add.err.find("0x183C0000")) << add.err;
    }
  }
  // This fails if the filling step never left the disk full.
  EXPECT_GT(refused, 0) << "the disk never filled up";
  std::sort(acknowledged.begin(), acknowledged.end());
  // The live list must equal exactly the acknowledged bans: a ban whose save failed must not be in
  // force either.
  EXPECT_EQ(acknowledged, sorted_lines(run_agentctl(host, dir, {"blacklist", "list"}).out))
      << "refused bans are not in force either";
  ASSERT_EQ(0, host.stop()) << host.log_text();

  ASSERT_TRUE(start_blacklist_host(host, install)) << host.error() << "\n" << host.log_text();
  // After the restart, the list read back from the rule file still equals the acknowledged bans.
  EXPECT_EQ(acknowledged, sorted_lines(run_agentctl(host, dir, {"blacklist", "list"}).out));
  EXPECT_EQ(0, host.stop()) << host.log_text();
  // The host's log must record the ENOSPC error text from the failed saves.
  EXPECT_NE(std::string::npos, host.log_text().find("No space left on device"));
  ::umount2(dir.file("install/sec_policy").c_str(), MNT_DETACH);
}

}  // namespace
