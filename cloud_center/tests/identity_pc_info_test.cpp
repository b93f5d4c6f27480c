/*
 * Tests the host-name and description readers of the join_tool and center_plugin variants against
 * files written into the private /etc overlay and a temporary install directory. For the host
 * name, the join tool takes $HOSTNAME, then /etc/hostname, then the HOSTNAME line of
 * /etc/sysconfig/network, and falls back to localhost.localdomain. The plug-in reads the network
 * file when it exists and /etc/hostname otherwise, falling back to an empty name. DescriptionTest
 * checks the operating system text taken from /etc/issue and the version and package read from
 * config.xml and statistical.xml.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "cloud_center/pc_info.h"
#include "cloud_center/tests/identity_test_env.h"
#include "test_support/TempDir.h"

namespace identity_test {
namespace {

const char kHostname[] = "/etc/hostname";
const char kNetwork[] = "/etc/sysconfig/network";
const char kIssue[] = "/etc/issue";

const char kConfigXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data>\n  <var name=\"cloud_center\" value=\"\"/>\n  <var name=\"version\" value=\"2.3.4\"/>\n"
    "</Data>\n";
const char kStatisticalXml[] =
    "<?xml version=\"1.0\"?>\n<config>\n  <packageNum>pkg042</packageNum>\n</config>\n";

class HostNameTest : public PrivateEtcTest {};

TEST_F(HostNameTest, SourcesOfEachVariant) {
  struct Row {
    const char* what;
    const char* env;       // $HOSTNAME, null when unset
    const char* hostname;  // /etc/hostname, null when absent
    const char* network;   // /etc/sysconfig/network, null when absent
    const char* join;
    const char* plugin;
  };
  // A set but empty $HOSTNAME is not passed over to the files: the join tool answers
  // localhost.localdomain even though /etc/hostname exists. The plug-in ignores $HOSTNAME. When
  // the network file exists, it is the plug-in's only source, so a file without a usable HOSTNAME
  // line gives "" even beside /etc/hostname.
  const Row rows[] = {
      {"environment first (join tool only)", "envhost", "filehost\n", nullptr, "envhost",
       "filehost"},
      {"empty environment value", "", "filehost\n", nullptr, "localhost.localdomain", "filehost"},
      {"hostname file before network file (join tool)", nullptr, "filehost\n",
       "HOSTNAME=\"web01\"\n", "filehost", "web01"},
      {"network file alone", nullptr, nullptr, "NETWORKING=yes\nHOSTNAME=\"web01\"\n", "web01",
       "web01"},
      {"network file without HOSTNAME line", nullptr, "filehost\n", "NETWORKING=yes\n", "filehost",
       ""},
      {"blanks, tabs and single quotes", nullptr, nullptr, "HOSTNAME= \t'db02'\n", "db02", "db02"},
      {"first HOSTNAME line wins", nullptr, nullptr, "HOSTNAME=one\nHOSTNAME=two\n", "one", "one"},
      {"HOSTNAME line without '='", nullptr, nullptr, "HOSTNAME\n", "localhost.localdomain", ""},
      // A last line without a line feed loses no character.
      {"hostname file without line feed", nullptr, "filehost", nullptr, "filehost", "filehost"},
      {"network file without line feed", nullptr, nullptr, "HOSTNAME=db02", "db02", "db02"},
      {"only the first line", nullptr, "first\nsecond\n", nullptr, "first", "first"},
      {"no source at all", nullptr, nullptr, nullptr, "localhost.localdomain", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Both files are removed on every row, so no row inherits the sources of the one before.
    remove_tree(kHostname);
    remove_tree(kNetwork);
    if (row.hostname) write_file(kHostname, row.hostname);
    if (row.network) write_file(kNetwork, row.network);
    if (row.env)
      ::setenv("HOSTNAME", row.env, 1);
    else
      ::unsetenv("HOSTNAME");

    std::string join;
    EXPECT_TRUE(join_tool::GetPcName(join));
    EXPECT_EQ(row.join, join);
    std::string plugin;
    EXPECT_TRUE(center_plugin::GetPcName(plugin));
    EXPECT_EQ(row.plugin, plugin);
  }
}

TEST_F(HostNameTest, AReadableSourceThatDoesNotOpenAsAFileFails) {
  // A FIFO passes the readability test; reading it must neither block nor
  // fall back to a default.
  ::mkdir("/etc/sysconfig", 0755);
  for (const char* path : {kHostname, kNetwork}) {
    SCOPED_TRACE(path);
    remove_tree(kHostname);
    remove_tree(kNetwork);
    // Each pass leaves only one source, a FIFO, so neither variant has another file to fall back
    // to.
    ASSERT_EQ(0, ::mkfifo(path, 0644));
    std::string name;
    EXPECT_FALSE(join_tool::GetPcName(name));
    EXPECT_EQ("", name);
    EXPECT_FALSE(center_plugin::GetPcName(name));
  }
}

class DescriptionTest : public PrivateEtcTest {};

TEST_F(DescriptionTest, OperatingSystemIsTheFirstLineOfIssueUpToTheNodeNameEscape) {
  struct Row {
    const char* what;
    const char* issue;  // null when absent
    std::string expected;
  };
  // Worked case: "Debian GNU/Linux 12 \n \l" is cut just before the "\n" escape and keeps the
  // blank in front of it. Only the first line is looked at, and an empty result becomes "unknown".
  const Row rows[] = {
      {"escapes cut, trailing blank kept", "Debian GNU/Linux 12 \\n \\l\n\n",
       "Debian GNU/Linux 12 "},
      {"GBK bytes pass through", "\xD6\xD0\xB1\xEA Linux 7 \\n\n", "\xD6\xD0\xB1\xEA Linux 7 "},
      {"no line feed", "Release 9", "Release 9"},
      {"no escape", "Release 9\nsecond line \\n\n", "Release 9"},
      {"nothing before the escape", "\\n \\l\n", "unknown"},
      {"empty file", "", "unknown"},
      {"missing file", nullptr, "unknown"},
  };
  test_support::TempDir install;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    remove_tree(kIssue);
    if (row.issue) write_file(kIssue, row.issue);
    std::string mac, ip, os, version, package, pcname;
    unsigned int type = 0, os_type = 0;
    join_tool::get_pc_info(install.path(), mac, ip, os, version, package, type, os_type, pcname);
    EXPECT_EQ(row.expected, os);
  }
}

TEST_F(DescriptionTest, XmlFilesAndDefaultsOfEachVariant) {
  struct Row {
    const char* what;
    bool config;
    bool statistical;
    const char* package_given;  // packageNum as the caller passes it
    const char* version;
    const char* join_package;
    const char* plugin_package;
  };
  // Without statistical.xml, the join tool keeps a packageNum passed in and writes "unknown" only
  // over an empty one. The plug-in puts in its fixed default whatever was passed. A missing
  // config.xml gives version "unknown" for both variants.
  const Row rows[] = {
      {"both files", true, true, "", "2.3.4", "pkg042", "pkg042"},
      {"no statistical.xml", true, false, "", "2.3.4", "unknown", "zelmor001"},
      {"no statistical.xml, value given", true, false, "given", "2.3.4", "given", "zelmor001"},
      {"no file at all", false, false, "", "unknown", "unknown", "zelmor001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test_support::TempDir install(true);  // the plug-in reads relative to its working directory
    if (row.config) install.write("config.xml", kConfigXml);
    if (row.statistical) install.write("config/other/statistical.xml", kStatisticalXml);
    // Written on each row because both variants also fill pcname, which must come out as box7.
    write_file(kHostname, "box7\n");

    std::string mac, ip, os, version, package = row.package_given, pcname;
    unsigned int type = 0, os_type = 0;
    join_tool::get_pc_info(install.path(), mac, ip, os, version, package, type, os_type, pcname);
    EXPECT_EQ(row.version, version);
    EXPECT_EQ(row.join_package, package);
    EXPECT_EQ(2u, type);
    EXPECT_EQ(1u, os_type) << "Linux";
    EXPECT_EQ("box7", pcname);

    std::string plugin_version, plugin_package = row.package_given;
    // type, os_type and pcname are reset so the plug-in call must set them itself instead of
    // passing on the join tool's values.
    type = os_type = 0;
    pcname.clear();
    center_plugin::get_pc_info(mac, ip, os, plugin_version, plugin_package, type, os_type, pcname);
    EXPECT_EQ(row.version, plugin_version);
    EXPECT_EQ(row.plugin_package, plugin_package);
    EXPECT_EQ(2u, type);
    EXPECT_EQ(1u, os_type);
    EXPECT_EQ("box7", pcname);
  }
}

}  // namespace
}  // namespace identity_test
