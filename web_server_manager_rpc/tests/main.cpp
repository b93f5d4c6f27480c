// The interface tests run in a private mount namespace (/etc overlay,
// empty /var/log) entered before any thread, with the host's global
// configuration object over a temporary install directory that is the
// working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "web_server_manager_rpc/tests/web_rpc_test_env.h"

namespace web_rpc_test {
namespace {

bool g_ready = false;
std::string g_why_not;
test_support::TempDir* g_install_dir = nullptr;

// The install tree: the settings file with its placeholders, and a "ps"
// that prints bin/ps.out.
void lay_out_install_dir() {
  write_install_file(host::CGlobalConfig::kRelativePath, host::CGlobalConfig::kTemplate);
  write_install_file("bin/ps.out", "");
  write_install_file("bin/ps", "#!/bin/sh\ncat \"$(dirname \"$0\")/ps.out\"\n");
  ::chmod(install_file("bin/ps").c_str(), 0755);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (install_file("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(),
           1);
  std::ofstream("/var/log/version_control", std::ios::trunc) << install_dir() << "\n";
}

}  // namespace

bool environment_ready(std::string& why) {
  why = g_why_not;
  return g_ready;
}

const std::string& install_dir() { return g_install_dir->path(); }

std::string install_file(const std::string& relative) { return g_install_dir->file(relative); }

void write_install_file(const std::string& relative, const std::string& content) {
  g_install_dir->write(relative, content);
}

void store_apache_path(const std::string& dir) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install_dir());
  ASSERT_TRUE(config.set_apache_path(dir));
}

void store_nginx_path(const std::string& prefix) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install_dir());
  ASSERT_TRUE(config.set_nginx_path(prefix));
}

}  // namespace web_rpc_test

int main(int argc, char** argv) {
  test_support::CPrivateMounts mounts;
  web_rpc_test::g_ready = mounts.enter(web_rpc_test::g_why_not);
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<test_support::TempDir> install_dir;
  fwbase::IGlobalEnv* env = fwbase::IFWBase::instance()->global_env();
  if (web_rpc_test::g_ready) {
    install_dir.reset(new test_support::TempDir(true));  // also the working directory
    web_rpc_test::g_install_dir = install_dir.get();
    web_rpc_test::lay_out_install_dir();
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(web_rpc_test::install_dir());
    env->register_object(kObjGlobalConfig, &config);
  }
  const int failed = RUN_ALL_TESTS();
  if (web_rpc_test::g_ready) env->unregister_object(kObjGlobalConfig);
  return failed;
}
