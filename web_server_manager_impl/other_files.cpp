/*
 * Reads the small files of the other web server manager. readfilttobyte copies a whole file into a
 * zero-filled buffer and turns each line end into a zero byte. first_line_within keeps the text
 * before the first zero. read_first_line leaves the line to a CLineReader bounded by `limit`.
 */
#include "web_server_manager_impl/other_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "utility/open_regular.h"
#include "web_server_manager_impl/CLineReader.h"

namespace other {

int readfilttobyte(const char* path, char* buffer, std::size_t size) {
  std::memset(buffer, 0, size);
  int fd = utility::open_regular(path);
  if (fd < 0) return 0;
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) {
    ::close(fd);
    return 0;
  }
  std::size_t count = 0;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    // The check runs before a byte is stored. With size 4, a file "abcd" returns 4, while "abcde"
    // stores four bytes and then returns -1 on the fifth.
    if (count == size) {
      std::fclose(file);
      return -1;
    }
    buffer[count++] = (c == '\n' || c == '\r') ? '\0' : static_cast<char>(c);
  }
  std::fclose(file);
  return static_cast<int>(count);
}

std::string first_line_within(const std::string& path, std::size_t size) {
  std::string buffer(size, '\0');
  readfilttobyte(path.c_str(), &buffer[0], size);
  // Without a zero byte the file filled the buffer with no line end. For example, size 4 and
  // "abcd" give no terminator, so the result is empty.
  std::size_t end = buffer.find('\0');
  if (end == std::string::npos) return std::string();
  return buffer.substr(0, end);
}

bool read_first_line(const std::string& path, std::size_t limit, std::string& line) {
  line.clear();
  CLineReader reader(path, limit);
  if (!reader.is_open()) return false;
  reader.next(line);
  return true;
}

}  // namespace other
