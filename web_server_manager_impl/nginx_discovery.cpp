/*
 * Parses the text that nginx discovery works from: ps output for the master process id, the
 * executable path for the install prefix, and the -V report for the configure arguments, version
 * and architecture. It also reads pid file contents. profile_text turns the split configure
 * arguments into the stored profile lines. No function here reads a file or runs a program.
 */
#include "web_server_manager_impl/nginx_discovery.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "utility/CStr.h"

namespace nginx {
namespace {

// The longest configure argument text kept; longer text is cut before it is trimmed.
const std::size_t kMaxArgumentsLine = 4095;
// "--http-client-body-temp-path=" is 29 characters: its value follows.
const std::size_t kBodyTempValueAt = 29;
const char kBodyTempPath[] = "--http-client-body-temp-path=";
// Options copied whole into the profile, matched anywhere in an argument.
const char* const kKeptOptions[] = {
    "--conf-path=", "--error-log-path=", "--http-log-path=", "--pid-path=", "--lock-path="};

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The pieces of `text` between `separator`s, empty ones left out.
std::vector<std::string> fields(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  utility::CStr::ext_line(words, text);
  return words;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

bool find_master_pid(const std::string& ps_output, bool php_allowed, std::string& pid) {
  std::size_t start = 0;
  // The first matching line decides: a master line whose second column is not a number gives
  // false, and later lines are not tried.
  while (start < ps_output.size()) {
    std::size_t end = ps_output.find('\n', start);
    if (end == std::string::npos) end = ps_output.size();
    std::string line = ps_output.substr(start, end - start);
    start = end + 1;
    // "root 812 1 0 10:00 ? 00:00:00 nginx: master process /usr/sbin/nginx" passes this test and
    // gives pid "812".
    if (!contains(line, "nginx") || !contains(line, "master") || contains(line, "grep")) continue;
    // When php is not allowed, a master line that mentions php is passed over.
    if (!php_allowed && contains(line, "php")) continue;
    std::vector<std::string> columns = words_of(line);
    if (columns.size() < 2 || !all_digits(columns[1])) return false;
    pid = columns[1];
    return true;
  }
  return false;
}

bool prefix_of(const std::string& exe, std::string& prefix) {
  std::size_t at = exe.find("/sbin/nginx");
  // Both executable names are accepted: "/usr/local/nginx/sbin/nginx" gives "/usr/local/nginx".
  if (at == std::string::npos) at = exe.find("/sbin/.nginx.bin");
  if (at == std::string::npos) return false;
  prefix = exe.substr(0, at);
  return true;
}

std::string configure_arguments(const std::string& report) {
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    start = end + 1;
    if (!contains(line, "arguments")) continue;
    std::size_t colon = line.find(':');
    std::string value;
    if (colon != std::string::npos) {
      value = line.substr(colon + 1);
      // The value runs from the first colon to the next one, so "configure arguments:
      // --prefix=/usr" gives " --prefix=/usr" before trimming.
      value = value.substr(0, value.find(':'));
    }
    if (value.size() > kMaxArgumentsLine) value.resize(kMaxArgumentsLine);
    utility::CStr::trim(value);
    return value;
  }
  return std::string();
}

bool has_added_modules(const std::string& arguments) {
  return contains(arguments, "--add-module=");
}

bool parse_version(const std::string& report, std::string& version) {
  std::string line = first_line(report);
  utility::CStr::trim(line);
  // "nginx version: nginx/1.20.1" splits into "nginx version: nginx" and "1.20.1", then into "1"
  // and "20", which gives "1.20".
  std::vector<std::string> parts = fields(line, '/');
  if (parts.size() < 2) return false;
  std::vector<std::string> numbers = fields(parts[1], '.');
  if (numbers.size() < 2 || !all_digits(numbers[0]) || !all_digits(numbers[1])) return false;
  version = numbers[0] + "." + numbers[1];
  return true;
}

bool parse_arch(const std::string& report, const std::string& path, std::string& arch) {
  std::string line = first_line(report);
  std::string label = path + ":";
  std::vector<std::string> words;
  std::size_t wanted = 2;
  // A first line that begins with "<path>:" has that label dropped, so "/usr/sbin/nginx: ELF
  // 64-bit LSB" yields "64-bit" at word 1; any other line is read at word 2.
  if (line.compare(0, label.size(), label) == 0) {
    words = words_of(line.substr(label.size()));
    wanted = 1;
  } else {
    words = words_of(line);
  }
  if (words.size() <= wanted) return false;
  if (words[wanted] != "64-bit" && words[wanted] != "32-bit") return false;
  arch = words[wanted];
  return true;
}

std::string profile_text(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    bool kept = false;
    for (const char* option : kKeptOptions) kept = kept || contains(argument, option);
    if (kept) {
      text += argument + "\n";
    } else if (contains(argument, kBodyTempPath)) {
      std::string value =
          argument.size() > kBodyTempValueAt ? argument.substr(kBodyTempValueAt) : std::string();
      // The last path component is dropped, so "/var/lib/nginx/body" gives
      // "--temp-path=/var/lib/nginx".
      std::size_t slash = value.rfind('/');
      if (slash != std::string::npos) value.resize(slash);
      text += "--temp-path=" + value + "\n";
    }
  }
  return text;
}

bool parse_pid(const std::string& content, pid_t& pid) {
  std::string line = first_line(content);
  utility::CStr::trim(line);
  if (!all_digits(line)) return false;
  // errno is cleared first so that an ERANGE from strtol is not confused with an older error.
  errno = 0;
  long value = std::strtol(line.c_str(), nullptr, 10);
  // Zero, values above INT_MAX and overflowing text are all refused.
  if (errno != 0 || value <= 0 || value > INT_MAX) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

}  // namespace nginx
