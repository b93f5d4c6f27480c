// The cloud-center tests run in a mount namespace of their own with a
// private /etc and /var/log (see CenterTest.h), entered before any thread.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cloud_center/tests/CenterTest.h"
#include "test_support/PrivateEtc.h"

namespace center_test {

bool g_private_mounts = false;
std::string g_why_not;

void name_install_dir(const std::string& install_dir) {
  std::ofstream("/var/log/version_control", std::ios::trunc) << install_dir << "\n";
}

void forget_machine_id() {
  ::unlink("/etc/.markmid/markmid.conf");
  ::rmdir("/etc/.markmid");
  ::unlink("/etc/.markmid");
}

std::string stored_machine_id() {
  std::ifstream file("/etc/.markmid/markmid.conf", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string config_xml(const std::string& center, const std::string& upload_log,
                       const std::string& ca_file) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n";
  if (!center.empty()) xml += "  <var name=\"cloud_center\" value=\"" + center + "\"/>\n";
  xml += "  <var name=\"upload_log\" value=\"" + upload_log + "\"/>\n";
  if (!ca_file.empty()) xml += "  <var name=\"cloud_center_ca\" value=\"" + ca_file + "\"/>\n";
  xml += "  <var name=\"version\" value=\"2.5.1\"/>\n</Data>\n";
  return xml;
}

}  // namespace center_test

int main(int argc, char** argv) {
  test_support::CPrivateMounts mounts;
  center_test::g_private_mounts = mounts.enter(center_test::g_why_not);
  if (!center_test::g_private_mounts)
    std::fprintf(stderr, "private mounts refused (%s): most tests are skipped\n",
                 center_test::g_why_not.c_str());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
