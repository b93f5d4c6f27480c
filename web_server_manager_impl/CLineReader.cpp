/*
 * Wraps the descriptor from utility::open_regular in a stdio stream and reads lines byte by byte,
 * keeping at most limit_ bytes of each and, on request, skipping trimmed blank or "#" lines.
 */
#include "web_server_manager_impl/CLineReader.h"

#include <unistd.h>

#include "utility/CStr.h"
#include "utility/open_regular.h"

CLineReader::CLineReader(const std::string& path, std::size_t limit) : limit_(limit) {
  const int fd = utility::open_regular(path);
  if (fd < 0) return;
  file_ = ::fdopen(fd, "r");
  // The stream failed to take the descriptor, so it is closed here; next then returns false.
  if (file_ == nullptr) ::close(fd);
}

CLineReader::~CLineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool CLineReader::next(std::string& line) {
  line.clear();
  if (file_ == nullptr) return false;
  bool any = false;
  int c;
  while ((c = getc_unlocked(file_)) != EOF) {
    any = true;
    if (c == '\n') return true;
    if (line.size() < limit_) line.push_back(static_cast<char>(c));
  }
  // A last line without a line feed still counts, and an empty file gives false.
  return any;
}

bool CLineReader::next_counted(std::string& line) {
  while (next(line)) {
    utility::CStr::trim(line);
    if (!line.empty() && line[0] != '#') return true;
  }
  return false;
}
