/*
 * Tests CGlobalConfig against its settings file under a fresh temporary install directory, with a
 * run-log capture, for each test. The getters' fallbacks are checked for a missing, template,
 * empty, garbage or unreadable file. The tests also check that setters round-trip values, that
 * reads notice changes made by another process, that a first write lays down the whole template
 * without leaving a temporary file, and that writes keep unrelated content and refuse text with
 * NUL bytes.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/objects/CGlobalConfig.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

namespace {

// The settings path relative to the install directory; dir_ writes, reads and checks it.
const char kSettings[] = "config/other/zelmor_config_other.xml";

// Lists entries other than "." and ".."; a missing directory gives an empty list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return names;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

std::string text_of(const std::string& document, const char* xpath) {
  pugi::xml_document parsed;
  parsed.load_string(document.c_str());
  // A path that matches nothing gives a null node, whose text reads as "".
  return parsed.select_node(xpath).node().text().get();
}

class GlobalConfigTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  test_support::RunLogCapture log_;
  // dir_ is declared first, so its path exists before config_ is built from it.
  host::CGlobalConfig config_ = host::CGlobalConfig::for_install_dir(dir_.path());
};

TEST_F(GlobalConfigTest, MissingFileGivesWhatStandsForNotFound) {
  // Outputs are preset so the test proves the getters overwrite them even when they return false.
  std::string apache = "x", nginx = "x", tomcat = "x";
  int kind = 7;
  EXPECT_FALSE(config_.get_apache_path(apache));
  EXPECT_FALSE(config_.get_nginx_path(nginx));
  EXPECT_FALSE(config_.get_tomcat_path(tomcat));
  EXPECT_FALSE(config_.get_tomcat_kind(kind));
  // Apache and nginx fall back to placeholder texts, while tomcat falls back to empty, kind to 0
  // and the monitor switch to on.
  EXPECT_EQ("ApachePath", apache);
  EXPECT_EQ("NginxPath", nginx);
  EXPECT_EQ("", tomcat);
  EXPECT_EQ(0, kind);
  EXPECT_TRUE(config_.get_monitor_power());
  EXPECT_FALSE(dir_.exists(kSettings)) << "a read must not create the file";
}

TEST_F(GlobalConfigTest, ShippedTemplateReadsAsNothingFoundYet) {
  // The shipped template is copied from the source tree, so the test follows whatever dist holds.
  dir_.write(kSettings,
             test_support::read_file(std::string(AGENT_SOURCE_DIR) + "/dist/" + kSettings));
  std::string apache, nginx, tomcat;
  int kind = 7;
  // The template's path elements are found (true) even though their texts are still the
  // placeholders.
  EXPECT_TRUE(config_.get_apache_path(apache));
  EXPECT_TRUE(config_.get_nginx_path(nginx));
  EXPECT_TRUE(config_.get_tomcat_path(tomcat));
  EXPECT_FALSE(config_.get_tomcat_kind(kind));
  EXPECT_EQ("ApachePath", apache);
  EXPECT_EQ("NginxPath", nginx);
  EXPECT_EQ("", tomcat);
  EXPECT_TRUE(config_.get_monitor_power());
}

TEST_F(GlobalConfigTest, PathsRoundTrip) {
  struct Row {
    const char* what;
    std::string value;
  };
  // The rows cover markup that must be escaped, non-ASCII bytes, and blanks and a line end that
  // must come back untrimmed.
  const Row rows[] = {
      {"plain", "/etc/apache2"},
      {"empty", ""},
      {"the placeholder itself", "ApachePath"},
      {"markup characters", "/opt/a<b>&\"c'"},
      {"GBK bytes", "/srv/\xCD\xF8\xD5\xBE"},
      {"blanks and a line end", "  /opt/x y\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string apache, nginx, tomcat;
    ASSERT_TRUE(config_.set_apache_path(row.value));
    // Each key gets its own suffix, so a mix-up between keys would show.
    ASSERT_TRUE(config_.set_nginx_path(row.value + "/n"));
    ASSERT_TRUE(config_.set_tomcat_path(row.value + "/t"));
    EXPECT_TRUE(config_.get_apache_path(apache));
    EXPECT_TRUE(config_.get_nginx_path(nginx));
    EXPECT_TRUE(config_.get_tomcat_path(tomcat));
    EXPECT_EQ(row.value, apache);
    EXPECT_EQ(row.value + "/n", nginx);
    EXPECT_EQ(row.value + "/t", tomcat);
  }
}

TEST_F(GlobalConfigTest, KindAndMonitorSwitchRoundTrip) {
  // -1 checks that a negative kind survives the round trip.
  for (int stored : {0, 4, -1}) {
    int kind = 99;
    ASSERT_TRUE(config_.set_tomcat_kind(stored));
    EXPECT_TRUE(config_.get_tomcat_kind(kind));
    EXPECT_EQ(stored, kind);
  }
  ASSERT_TRUE(config_.set_monitor_power(false));
  EXPECT_FALSE(config_.get_monitor_power());
  ASSERT_TRUE(config_.set_monitor_power(true));
  EXPECT_TRUE(config_.get_monitor_power());
}

// Reads keep the parsed file; a change by another process, even in place
// with the same size, is seen by the next read.
TEST_F(GlobalConfigTest, AChangeByAnotherProcessIsSeenByTheNextRead) {
  // Both documents have the same length and differ in one digit, so size alone cannot tell them
  // apart.
  const std::string off = "<root><config><monitor_power>0</monitor_power></config></root>\n";
  const std::string on = "<root><config><monitor_power>1</monitor_power></config></root>\n";
  const std::string path = dir_.file(kSettings);
  dir_.write(kSettings, off);
  EXPECT_FALSE(config_.get_monitor_power());
  dir_.write(kSettings, on);  // just now, same size: times may not tell
  EXPECT_TRUE(config_.get_monitor_power());

  // A file left alone for a while is kept parsed; changing it later moves
  // its times on.
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), long_ago, 0));
  EXPECT_TRUE(config_.get_monitor_power());
  EXPECT_TRUE(config_.get_monitor_power());
  // This write moves the times away from the old values set above, so the next read parses the
  // file again.
  dir_.write(kSettings, off);
  EXPECT_FALSE(config_.get_monitor_power());
  ASSERT_EQ(0, ::unlink(path.c_str()));
  // Once deleted, the file reads as missing, and the monitor switch falls back to on.
  EXPECT_TRUE(config_.get_monitor_power()) << "a missing file: monitoring on";
}

TEST_F(GlobalConfigTest, FirstWriteCreatesTheWholeTemplateAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(config_.set_nginx_path("/usr/local/nginx"));
  std::string written = dir_.read(kSettings);
  // The web server plug-in writes its version entries into existing
  // elements only, so they must be there from the start.
  EXPECT_EQ("/usr/local/nginx", text_of(written, "//config/nginx_path"));
  EXPECT_EQ("ApachePath", text_of(written, "//config/apache_path"));
  EXPECT_EQ("NginxVersion", text_of(written, "//config/nginx_version"));
  EXPECT_EQ("ApacheArch", text_of(written, "//config/apache_arch"));
  // Only the final file remains in the directory, so the atomic write left no temporary file
  // behind.
  EXPECT_EQ(std::vector<std::string>{"zelmor_config_other.xml"},
            names_in(dir_.file("config/other")));
}

TEST_F(GlobalConfigTest, WritesKeepTheRestOfTheFile) {
  // Holds an element outside config and other config children, all of which the write must keep.
  dir_.write(kSettings,
             "<root><other keep='1'/><config><apache_version>2.4</apache_version>"
             "<packageNum>p7</packageNum></config></root>");
  ASSERT_TRUE(config_.set_apache_path("/etc/httpd"));
  std::string written = dir_.read(kSettings);
  EXPECT_EQ("/etc/httpd", text_of(written, "//config/apache_path"));
  EXPECT_EQ("2.4", text_of(written, "//config/apache_version"));
  EXPECT_EQ("p7", text_of(written, "//config/packageNum"));
  pugi::xml_document parsed;
  parsed.load_string(written.c_str());
  // The unrelated element and its attribute survive the rewrite.
  EXPECT_TRUE(parsed.select_node("/root/other[@keep='1']"));
}

TEST_F(GlobalConfigTest, UnreadableStoredValuesFallBack) {
  // Neither value parses: kind gives false with 0, and the monitor switch stays on.
  dir_.write(kSettings,
             "<config><tomcat_kind>abc</tomcat_kind><monitor_power>x</monitor_power></config>");
  int kind = 5;
  EXPECT_FALSE(config_.get_tomcat_kind(kind));
  EXPECT_EQ(0, kind);
  EXPECT_TRUE(config_.get_monitor_power());
  // A value with blanks around 0 still reads as off.
  dir_.write(kSettings, "<config><monitor_power> 0 </monitor_power></config>");
  EXPECT_FALSE(config_.get_monitor_power());
}

TEST_F(GlobalConfigTest, GarbageFileIsReportedAndNeverOverwritten) {
  // The closing tag is cut short, so parsing fails.
  const std::string garbage = "<config><apache_path>/etc/x</apache_pa";
  dir_.write(kSettings, garbage);
  std::string apache;
  EXPECT_FALSE(config_.get_apache_path(apache));
  EXPECT_EQ("ApachePath", apache);
  // A write on an unparsable file fails rather than replacing it with the template, and the file
  // stays byte for byte the same; the log names its path.
  EXPECT_FALSE(config_.set_apache_path("/etc/apache2"));
  EXPECT_EQ(garbage, dir_.read(kSettings));
  EXPECT_TRUE(log_.saw(dir_.file(kSettings)));
}

TEST_F(GlobalConfigTest, EmptyFileIsTreatedAsMissing) {
  // An empty file has no document element, so it reads as missing and the first write starts from
  // the template.
  dir_.write(kSettings, "");
  std::string nginx;
  EXPECT_FALSE(config_.get_nginx_path(nginx));
  EXPECT_EQ("NginxPath", nginx);
  ASSERT_TRUE(config_.set_nginx_path("/opt/nginx"));
  EXPECT_TRUE(config_.get_nginx_path(nginx));
  EXPECT_EQ("/opt/nginx", nginx);
}

TEST_F(GlobalConfigTest, TextWithNulIsRefused) {
  // The explicit length keeps the embedded NUL; the write is refused before any file is created.
  EXPECT_FALSE(config_.set_apache_path(std::string("/etc\0/x", 7)));
  EXPECT_FALSE(dir_.exists(kSettings));
}

}  // namespace
