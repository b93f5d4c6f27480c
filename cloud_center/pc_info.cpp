#include "cloud_center/pc_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cloud_center/network.h"
#include "utility/COS_info.h"
#include "utility/CStr.h"
#include "utility/CXmlEx.h"
#include "utility/open_regular.h"

namespace {

const char kHostnameFile[] = "/etc/hostname";
const char kNetworkFile[] = "/etc/sysconfig/network";
const char kIssueFile[] = "/etc/issue";
const char kHostnameVariable[] = "HOSTNAME";
const char kHostnameKey[] = "HOSTNAME";
const char kDefaultHostname[] = "localhost.localdomain";

const char kConfigXml[] = "config.xml";
const char kStatisticalXml[] = "config/other/statistical.xml";
const char kVersionXpath[] = "//Data/var[@name='version']";
const char kPackageXpath[] = "//config/packageNum";
const char kDefaultPackage[] = "zelmor001";
const char kUnknown[] = "unknown";

// Longest line piece read at once from each file (a longer line comes in
// several pieces).
const std::size_t kHostnameLineBytes = 511;
const std::size_t kIssueLineBytes = 1023;

const unsigned int kDescriptionType = 2;
const int kOsKindShift = 25;
const unsigned int kOsKindMask = 0x1f;

// --- Parsing, over text -----------------------------------------------------

// `line` without its line feed; a line without one stays whole.
std::string without_line_feed(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The release name in the first line of /etc/issue: the line up to the
// "\n" escape (which stands for the node name), blanks before it kept.
std::string issue_release(const std::string& first_line) {
  std::string text = without_line_feed(first_line);
  const std::string::size_type escape = text.find("\\n");
  if (escape != std::string::npos) text.erase(escape);
  return text;
}

// Whether `line` of /etc/sysconfig/network is its HOSTNAME line.
bool is_hostname_line(const std::string& line) {
  return line.compare(0, sizeof kHostnameKey - 1, kHostnameKey) == 0;
}

// The value of a HOSTNAME line: the text after its first "=", leading
// blanks and tabs skipped, every double and single quote removed. False
// when the line has no "=".
bool hostname_value(const std::string& line, std::string& value) {
  const std::string::size_type equals = line.find('=');
  if (equals == std::string::npos) return false;
  const std::string::size_type start = line.find_first_not_of(" \t", equals + 1);
  std::string text =
      start == std::string::npos ? std::string() : without_line_feed(line.substr(start));
  utility::CStr::trim_remark("\"", "\"", text);
  utility::CStr::trim_remark("'", "'", text);
  value = text;
  return true;
}

// --- Reading the files --------------------------------------------------------

// A text file open for reading, only when it is a regular file (a FIFO or a
// device in its place cannot block the reader).
class TextFile {
 public:
  explicit TextFile(const char* path) : file_(nullptr) {
    const int fd = utility::open_regular(path);
    if (fd >= 0 && (file_ = ::fdopen(fd, "r")) == nullptr) ::close(fd);
  }
  ~TextFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  explicit operator bool() const { return file_ != nullptr; }

  // The next piece of a line into `piece`: up to and with its line feed, or
  // `max` bytes when the line is longer. False at the end of the file.
  bool next(std::size_t max, std::string& piece) {
    piece.clear();
    int c;
    while (piece.size() < max && (c = std::getc(file_)) != EOF) {
      piece += static_cast<char>(c);
      if (c == '\n') break;
    }
    return !piece.empty();
  }

 private:
  std::FILE* file_;
};

bool readable(const char* path) { return ::access(path, R_OK) == 0; }

// The first line of /etc/hostname, without its line feed, into `name`
// ("" for an empty file). False when the file does not open.
bool read_hostname_file(std::string& name) {
  TextFile file(kHostnameFile);
  if (!file) return false;
  std::string line;
  file.next(kHostnameLineBytes, line);
  name = without_line_feed(line);
  return true;
}

// The value of the first HOSTNAME line of /etc/sysconfig/network into
// `name`, left alone when there is no such line (or it has no "=").
// False when the file does not open.
bool read_network_file(std::string& name) {
  TextFile file(kNetworkFile);
  if (!file) return false;
  std::string line;
  while (file.next(kHostnameLineBytes, line)) {
    if (is_hostname_line(line)) {
      hostname_value(line, name);
      break;
    }
  }
  return true;
}

// The release name from /etc/issue into `release`, left alone when the file
// does not open.
void read_issue(std::string& release) {
  TextFile file(kIssueFile);
  if (!file) return;
  std::string line;
  file.next(kIssueLineBytes, line);
  release = issue_release(line);
}

// What the two variants of the description do differently.
struct Variant {
  bool (*get_pc_name)(std::string&);
  std::string config_xml;
  std::string statistical_xml;
  bool default_package;
};

void fill_description(const Variant& variant, std::string& mac, std::string& ip,
                      std::string& operatingSystem, std::string& softwareVersion,
                      std::string& packageNum, unsigned int& type, unsigned int& osType,
                      std::string& pcname) {
  variant.get_pc_name(pcname);
  read_issue(operatingSystem);
  get_mac_ip(mac, ip);
  utility::CXmlEx::read_xml_attribute(variant.config_xml, kVersionXpath, "value", softwareVersion);
  int code = 0;
  utility::COS_info::get_os_vesion(code);
  osType = (static_cast<unsigned int>(code) >> kOsKindShift) & kOsKindMask;
  type = kDescriptionType;
  if (variant.default_package) packageNum = kDefaultPackage;
  utility::CXmlEx::read_xml_node(variant.statistical_xml, kPackageXpath, packageNum);
  for (std::string* output : {&mac, &ip, &operatingSystem, &softwareVersion, &packageNum})
    if (output->empty()) *output = kUnknown;
}

}  // namespace

namespace join_tool {

bool GetPcName(std::string& name) {
  if (const char* value = std::getenv(kHostnameVariable)) {
    name = value;
  } else if (readable(kHostnameFile)) {
    if (!read_hostname_file(name)) return false;
  } else if (readable(kNetworkFile)) {
    if (!read_network_file(name)) return false;
  }
  if (name.empty()) name = kDefaultHostname;
  return true;
}

void get_pc_info(const std::string& install_dir, std::string& mac, std::string& ip,
                 std::string& operatingSystem, std::string& softwareVersion,
                 std::string& packageNum, unsigned int& type, unsigned int& osType,
                 std::string& pcname) {
  const Variant variant = {GetPcName, install_dir + "/" + kConfigXml,
                           install_dir + "/" + kStatisticalXml, false};
  fill_description(variant, mac, ip, operatingSystem, softwareVersion, packageNum, type, osType,
                   pcname);
}

}  // namespace join_tool

namespace center_plugin {

bool GetPcName(std::string& name) {
  if (readable(kNetworkFile)) return read_network_file(name);
  if (readable(kHostnameFile)) return read_hostname_file(name);
  return true;
}

void get_pc_info(std::string& mac, std::string& ip, std::string& operatingSystem,
                 std::string& softwareVersion, std::string& packageNum, unsigned int& type,
                 unsigned int& osType, std::string& pcname) {
  const Variant variant = {GetPcName, std::string("./") + kConfigXml,
                           std::string("./") + kStatisticalXml, true};
  fill_description(variant, mac, ip, operatingSystem, softwareVersion, packageNum, type, osType,
                   pcname);
}

}  // namespace center_plugin
