// What the identity tests share: whether the binary got its private /etc
// and network namespace (identity_main.cpp), a fixture that starts each
// test from an /etc without the files the identity code reads, and a
// runner for the ip tool.
#ifndef CLOUD_CENTER_TESTS_IDENTITY_TEST_ENV_H_
#define CLOUD_CENTER_TESTS_IDENTITY_TEST_ENV_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/IpTool.h"

namespace identity_test {

// Why /etc is not a private overlay (empty when it is). Tests that write
// below /etc must not run without it.
extern std::string g_etc_refused;
// Why the binary has no network namespace of its own (empty when it has).
extern std::string g_net_refused;

// The ip tool's runner of test_support.
using test_support::run_ip;

// Writes `content` to `path`, creating its directories (mode 0755).
void write_file(const std::string& path, const std::string& content);
// Removes `path` and everything below it; nothing when it does not exist.
void remove_tree(const std::string& path);

// Each test starts with none of the machine id, /etc/hostname, /etc/issue
// or /etc/sysconfig/network (removed in the overlay only) and without
// $HOSTNAME, which is restored afterwards.
class PrivateEtcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  bool had_hostname_ = false;
  std::string hostname_;
};

}  // namespace identity_test

#endif  // CLOUD_CENTER_TESTS_IDENTITY_TEST_ENV_H_
