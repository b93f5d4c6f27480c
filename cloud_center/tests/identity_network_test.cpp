#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud_center/network.h"
#include "cloud_center/pc_info.h"
#include "cloud_center/tests/identity_test_env.h"
#include "test_support/TempDir.h"

namespace identity_test {
namespace {

// Runs in the binary's own network namespace, where at first only a
// loopback interface (down) exists.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_net_refused.empty()) GTEST_SKIP() << g_net_refused;
    ASSERT_TRUE(run_ip({"link", "set", "lo", "up"})) << "ip link set lo up";
  }
};

TEST_F(NetworkTest, OnlyLoopbackLeavesEverythingUnchanged) {
  std::string card = "keep";
  get_first_network_card(card);
  EXPECT_EQ("keep", card);
  std::string mac = "mac", ip = "ip";
  get_mac_ip(mac, ip);
  EXPECT_EQ("mac", mac);
  EXPECT_EQ("ip", ip);
}

TEST_F(NetworkTest, OnlyLoopbackDescribesMacAndIpAsUnknown) {
  if (!g_etc_refused.empty()) GTEST_SKIP() << "no private /etc: " << g_etc_refused;
  test_support::TempDir install;
  std::string mac, ip, os, version, package, pcname;
  unsigned int type = 0, os_type = 0;
  join_tool::get_pc_info(install.path(), mac, ip, os, version, package, type, os_type, pcname);
  EXPECT_EQ("unknown", mac);
  EXPECT_EQ("unknown", ip);
}

TEST_F(NetworkTest, UnknownInterfacesLeaveTheOutputsUnchanged) {
  for (const char* name : {"", "nosuch0", "lo-far-too-long-name-for-the-kernel"}) {
    SCOPED_TRACE(name);
    std::string ip = "ip", mac = "mac";
    get_ip(name, ip);
    get_mac(name, mac);
    EXPECT_EQ("ip", ip);
    EXPECT_EQ("mac", mac);
  }
}

// Two interfaces with IPv4 addresses: "LO", which only a case-sensitive
// comparison would take for a real card, then "d0" with a fixed hardware
// address. Each is a dummy interface, or one end of a veth pair where the
// kernel has no dummy driver (the other end has no IPv4 address).
class DummyInterfaceTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* name : {"LO", "d0"}) {
      if (!add_link(name)) GTEST_SKIP() << "no dummy or veth interface can be made here";
      added_.push_back(name);
    }
    ASSERT_TRUE(run_ip({"addr", "add", "10.9.9.9/24", "dev", "LO"}));
    ASSERT_TRUE(run_ip({"link", "set", "LO", "up"}));
    ASSERT_TRUE(run_ip({"link", "set", "d0", "address", "02:ab:cd:0e:f1:23"}));
    ASSERT_TRUE(run_ip({"addr", "add", "10.20.30.40/24", "dev", "d0"}));
    ASSERT_TRUE(run_ip({"link", "set", "d0", "up"}));
  }
  void TearDown() override {
    for (const std::string& name : added_) run_ip({"link", "del", name});
  }

 private:
  static bool add_link(const std::string& name) {
    return run_ip({"link", "add", name, "type", "dummy"}) ||
           run_ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"});
  }

  std::vector<std::string> added_;
};

TEST_F(DummyInterfaceTest, IsTheFirstCardWithItsAddressAndUpperCaseMac) {
  std::string card;
  get_first_network_card(card);
  EXPECT_EQ("d0", card);
  std::string mac, ip;
  get_mac_ip(mac, ip);
  EXPECT_EQ("02:AB:CD:0E:F1:23", mac);
  EXPECT_EQ("10.20.30.40", ip);

  if (!g_etc_refused.empty()) return;  // the description reads /etc
  test_support::TempDir install;
  std::string os, version, package, pcname;
  unsigned int type = 0, os_type = 0;
  mac.clear();
  ip.clear();
  center_plugin::get_pc_info(mac, ip, os, version, package, type, os_type, pcname);
  EXPECT_EQ("02:AB:CD:0E:F1:23", mac);
  EXPECT_EQ("10.20.30.40", ip);
}

}  // namespace
}  // namespace identity_test
