/*
 * Reads and writes the two filter switches as short name/value text, such as "filter on\npersis
 * off\n". Load parses one bounded read of the file. Save writes the formatted text atomically with
 * mode exactly 0640.
 */
#include "platform/ipfilter/CFilterState.h"

#include <unistd.h>

#include <sstream>

#include "utility/CAtomicFile.h"
#include "utility/open_regular.h"

namespace ipfilter {

namespace {

const std::size_t kMaxStateBytes = 4096;

}  // namespace

Switches CFilterState::parse(const std::string& text) {
  Switches switches;
  std::istringstream in(text);
  std::string name, value;
  while (in >> name >> value) {
    // Unknown names and values other than on/off are skipped. A missing line leaves that switch as
    // Switches() sets it, and a later duplicate line wins.
    if (value != "on" && value != "off") continue;
    if (name == "filter") switches.filter_on = value == "on";
    if (name == "persis") switches.persis_on = value == "on";
  }
  return switches;
}

std::string CFilterState::format(const Switches& switches) {
  return std::string("filter ") + (switches.filter_on ? "on" : "off") + "\npersis " +
         (switches.persis_on ? "on" : "off") + "\n";
}

Switches CFilterState::load(const std::string& path) {
  const int fd = utility::open_regular(path);
  if (fd < 0) return Switches();
  // Only one read of at most kMaxStateBytes is made; a failed or empty read gives empty text,
  // hence default switches.
  std::string text(kMaxStateBytes, '\0');
  const ssize_t got = ::read(fd, &text[0], text.size());
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return parse(text);
}

bool CFilterState::save(const std::string& path, const Switches& switches) {
  return utility::CAtomicFile::replace(path, format(switches), 0640,
                                       utility::CAtomicFile::ModeRule::kExact);
}

}  // namespace ipfilter
