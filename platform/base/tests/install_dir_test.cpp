// The process's install directory: set once by the host, then answered by
// every copy of the utility library in the process.
#include <gtest/gtest.h>

#include <string>

#include "frame/fwbase.h"
#include "utility/CUnixHelper.h"

namespace {

TEST(InstallDirTest, TheFirstDirectorySetIsTheProcesssForGood) {
  EXPECT_FALSE(fwbase_set_install_dir(nullptr));
  EXPECT_FALSE(fwbase_set_install_dir(""));
  EXPECT_EQ(nullptr, fwbase_install_dir());

  ASSERT_TRUE(fwbase_set_install_dir("/srv/agent-under-test"));
  EXPECT_STREQ("/srv/agent-under-test", fwbase_install_dir());
  EXPECT_EQ("/srv/agent-under-test", utility::CUnixHelper::get_zelmor_path());

  EXPECT_FALSE(fwbase_set_install_dir("/somewhere/else"));
  EXPECT_EQ("/srv/agent-under-test", utility::CUnixHelper::get_zelmor_path());
}

}  // namespace
