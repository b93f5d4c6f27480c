// Our stand-in for the outside web-site monitor client: it reports the web
// sites of the host's other web server (one that is neither Apache, Nginx
// nor Tomcat) by reading a list that an administrator, an installer or a
// test keeps in a file under the install directory (format in README.md).
//
// Thread safety: an object keeps only its file name; separate objects may
// be used from separate threads.
#ifndef PLATFORM_WEBSERVER_MONITOR_CWEBSERVERMONITOR_H_
#define PLATFORM_WEBSERVER_MONITOR_CWEBSERVERMONITOR_H_

#include <cstddef>
#include <string>
#include <vector>

namespace JRpc {
namespace WebServerMonitor {

// The list file, relative to the working directory (the install directory
// of the host process).
extern const char kWebsiteListFile[];
// A list file above this size is refused rather than read.
constexpr std::size_t kMaxWebsiteListBytes = 1024 * 1024;

// The names in the text of a list file, in file order: one per line, blanks
// and a carriage return around a name are dropped, empty lines and lines
// whose first non-blank byte is '#' are skipped. A name listed twice is
// returned twice.
std::vector<std::string> parse_website_list(const std::string& text);

class CWebServerMonitor {
 public:
  // Reads kWebsiteListFile.
  CWebServerMonitor();
  // Reads `list_file` instead.
  explicit CWebServerMonitor(std::string list_file);

  // Appends the listed names to `out`. `in` and `flag` are accepted for the
  // caller's sake and not used. Returns 0 when the list was read, -1 (with
  // `out` unchanged) when the file is missing, not a regular file or larger
  // than kMaxWebsiteListBytes.
  int call_get_other_website_list(std::vector<std::string> in, std::vector<std::string>& out,
                                  bool flag);

 private:
  std::string list_file_;
};

}  // namespace WebServerMonitor
}  // namespace JRpc

#endif  // PLATFORM_WEBSERVER_MONITOR_CWEBSERVERMONITOR_H_
