#include "platform/ipfilter/CFilterState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "utility/CAtomicFile.h"

namespace ipfilter {

namespace {

const std::size_t kMaxStateBytes = 4096;

}  // namespace

Switches CFilterState::parse(const std::string& text) {
  Switches switches;
  std::istringstream in(text);
  std::string name, value;
  while (in >> name >> value) {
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
  // A regular file only: a FIFO in its place must not hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Switches();
  struct stat st;
  std::string text(kMaxStateBytes, '\0');
  ssize_t got =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, &text[0], text.size()) : 0;
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return parse(text);
}

bool CFilterState::save(const std::string& path, const Switches& switches) {
  return utility::CAtomicFile::replace(path, format(switches), 0640,
                                       utility::CAtomicFile::ModeRule::kExact);
}

}  // namespace ipfilter
