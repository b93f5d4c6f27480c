#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/webserver_monitor/CWebServerMonitor.h"
#include "test_support/TempDir.h"

namespace {

using JRpc::WebServerMonitor::CWebServerMonitor;
using JRpc::WebServerMonitor::kMaxWebsiteListBytes;
using JRpc::WebServerMonitor::parse_website_list;
using Names = std::vector<std::string>;

TEST(WebsiteListTest, ParsesOneNamePerLine) {
  struct Case {
    const char* text;
    Names names;
  } cases[] = {
      {"", {}},
      {"\n\n  \n", {}},
      {"a.test\nb.test", {"a.test", "b.test"}},
      {"# sites\n  a.test  \r\n\t# b.test\nc.test\r\n", {"a.test", "c.test"}},
      {"a.test\na.test\n", {"a.test", "a.test"}},
      {"name with blank#tail\n", {"name with blank#tail"}},
  };
  for (const Case& row : cases) EXPECT_EQ(row.names, parse_website_list(row.text)) << row.text;
}

TEST(WebsiteListTest, ClientAppendsNamesAndRefusesUnusableFiles) {
  test_support::TempDir dir(true);
  dir.write("config/other/other_websites.txt", "# list\nb.test\na.test\n");
  Names out{"kept"};
  EXPECT_EQ(0, CWebServerMonitor().call_get_other_website_list({}, out, false));
  EXPECT_EQ((Names{"kept", "b.test", "a.test"}), out);

  dir.write("big.txt", std::string(kMaxWebsiteListBytes + 1, 'x'));
  dir.make_dirs("a_directory");
  for (const char* file : {"missing.txt", "big.txt", "a_directory"}) {
    Names unchanged{"kept"};
    EXPECT_EQ(-1,
              CWebServerMonitor(dir.file(file)).call_get_other_website_list({}, unchanged, false))
        << file;
    EXPECT_EQ(Names{"kept"}, unchanged) << file;
  }
}

}  // namespace
