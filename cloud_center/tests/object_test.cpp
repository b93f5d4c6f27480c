// The cloud-center object without a center: what it refuses before any
// request, its machine id, and the plug-in's registration in the framework.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "cloud_center/CCloudCenter.h"
#include "cloud_center/CCloudCenterImpl.h"
#include "cloud_center/IObj_CloudCenter.h"
#include "cloud_center/tests/CenterTest.h"
#include "frame/fwbase.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

namespace {

const char kPlugin[] = AGENT_LIB_DIR "/libcloud_center_linux.so";

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    dir_.make_dirs("runlog");
    center_test::name_install_dir(dir_.path());
  }

  std::string log() const { return dir_.read("runlog/cloud_center.log"); }

  test_support::TempDir dir_{true};
};

TEST_F(ObjectTest, WithoutAMachineIdEveryOperationThatNeedsItFailsAndTheLogSaysSoOnce) {
  dir_.write("config.xml", center_test::config_xml("127.0.0.1:9", "1"));
  center_test::forget_machine_id();
  // A file where the directory should be: the id can be neither read nor made.
  { std::ofstream("/etc/.markmid") << "not a directory"; }
  CCloudCenterImpl impl;
  impl.init(dir_.path());
  std::string id = "before", response = "kept", token, ip;
  EXPECT_FALSE(impl.get_machineId(id));
  EXPECT_EQ("", id);
  EXPECT_FALSE(impl.login_to_cloud_center(token, ip, response));
  EXPECT_FALSE(impl.verification_token("t", response));
  EXPECT_FALSE(impl.upload_info_to_cloud_center(0, "{}"));
  EXPECT_EQ("kept", response);
  std::string text = log();
  EXPECT_NE(std::string::npos, text.find("get_machineId fails!"));
  EXPECT_EQ(text.find("get_machineId fails!"), text.rfind("get_machineId fails!"));
  impl.release();
  center_test::forget_machine_id();
}

TEST_F(ObjectTest, LogUploadsAreRefusedWithoutSendingUnlessSwitchedOnWithAKnownTypeAndAnEntity) {
  // Port 9 of the loopback: a request that was sent would fail as a
  // transport failure and leave a "send_l" line in the log.
  struct Case {
    const char* upload_log;
    int type;
    const char* entity;
  } cases[] = {
      {"0", 0, "{}"},  {"", 1, "{}"}, {"1", 4, "{}"},
      {"1", -1, "{}"}, {"1", 2, ""},  {"1", 3, nullptr},
  };
  for (const Case& c : cases) {
    dir_.write("config.xml", center_test::config_xml("127.0.0.1:9", c.upload_log));
    CCloudCenterImpl impl;
    impl.init(dir_.path());
    EXPECT_FALSE(impl.upload_info_to_cloud_center(c.type, c.entity))
        << "upload_log " << c.upload_log << ", type " << c.type;
    impl.release();
  }
  EXPECT_EQ(std::string::npos, log().find("send_l"));
}

TEST_F(ObjectTest, ClonesShareTheImplementationAndReleaseOnlyThemselves) {
  dir_.write("config.xml", center_test::config_xml(""));
  CCloudCenterImpl impl;
  impl.init(dir_.path());
  CCloudCenter facade(&impl);
  fwbase::IGlobalEnv::IObject* first = facade.clone();
  fwbase::IGlobalEnv::IObject* second = first->clone();
  first->release();
  std::string id;
  EXPECT_TRUE(static_cast<IObj_CloudCenter*>(second)->get_machineId(id));
  EXPECT_EQ(center_test::stored_machine_id(), id);
  EXPECT_EQ(0, second->version());
  second->release();
  impl.release();
}

TEST_F(ObjectTest, ThePluginRegistersTheObjectWhileItRunsAndWithdrawsItOnRelease) {
  struct stat info;
  ASSERT_EQ(0, ::stat(kPlugin, &info)) << kPlugin << " is not built";
  dir_.write("config.xml", center_test::config_xml("127.0.0.1:9"));
  void* handle = ::dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, handle) << ::dlerror();
  typedef fwbase::IMM::IBase* (*Entry)();
  Entry entry = reinterpret_cast<Entry>(::dlsym(handle, "cloud_center_reg"));
  ASSERT_NE(nullptr, entry) << ::dlerror();
  fwbase::IMM::IBase* registrar = entry();
  EXPECT_EQ(registrar, entry());

  fwbase::IGlobalEnv* env = fwbase::IFWBase::instance()->global_env();
  ASSERT_TRUE(ec::succeeded(registrar->init(nullptr)));
  IObj_CloudCenter* center = nullptr;
  ASSERT_TRUE(ec::succeeded(env->query(kObjCloudCenter, center)));
  std::string id;
  EXPECT_TRUE(center->get_machineId(id));
  EXPECT_EQ(32u, id.size());
  EXPECT_EQ(center_test::stored_machine_id(), id);
  center->release();

  registrar->release();
  center = nullptr;
  EXPECT_TRUE(ec::failed(env->query(kObjCloudCenter, center)));
  EXPECT_EQ(nullptr, center);
  ::dlclose(handle);
}

}  // namespace
