/*
 * Reads a text file of other websites, one name per line, and appends the names to the caller's
 * vector. The file path is a fixed relative path unless one is passed to the constructor.
 */
#include "platform/webserver_monitor/CWebServerMonitor.h"

#include <utility>

#include "utility/open_regular.h"

namespace JRpc {
namespace WebServerMonitor {

const char kWebsiteListFile[] = "./config/other/other_websites.txt";

namespace {

const char kBlanks[] = " \t\r\f\v";

}  // namespace

// Splits the text on newlines and trims blanks, \r included, from both ends of each line. Blank
// lines and lines whose first non-blank character is # are skipped, so "  a.org \r\n# x\n\n" gives
// {"a.org"}.
std::vector<std::string> parse_website_list(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos || line[first] == '#') continue;
    std::size_t last = line.find_last_not_of(kBlanks);
    names.push_back(line.substr(first, last - first + 1));
  }
  return names;
}

CWebServerMonitor::CWebServerMonitor() : list_file_(kWebsiteListFile) {}

CWebServerMonitor::CWebServerMonitor(std::string list_file) : list_file_(std::move(list_file)) {}

int CWebServerMonitor::call_get_other_website_list(std::vector<std::string>,
                                                   std::vector<std::string>& out, bool) {
  std::string text;
  // Returns -1 when the file cannot be read within kMaxWebsiteListBytes, leaving out unchanged.
  if (!utility::read_regular(list_file_, kMaxWebsiteListBytes, text)) return -1;
  std::vector<std::string> names = parse_website_list(text);
  out.insert(out.end(), names.begin(), names.end());
  return 0;
}

}  // namespace WebServerMonitor
}  // namespace JRpc
