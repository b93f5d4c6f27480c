// The files the other web server manager reads: the file naming the
// command directory, and the control program's redirect.cfg.
#ifndef WEB_SERVER_MANAGER_IMPL_OTHER_FILES_H_
#define WEB_SERVER_MANAGER_IMPL_OTHER_FILES_H_

#include <cstddef>
#include <string>

namespace other {

// Zero-fills `buffer` (`size` bytes), then copies the file at `path` into it
// byte by byte with every "\n" and "\r" turned into a zero byte. Returns the
// number of bytes copied, -1 when the file holds more than `size` bytes (the
// first `size` are copied), 0 when it cannot be opened or is not a regular
// file. The buffer is not terminated when its last byte came from the file.
int readfilttobyte(const char* path, char* buffer, std::size_t size);

// The text that readfilttobyte leaves in a `size`-byte buffer for the file
// at `path`: up to its first line end. Empty when that line does not end
// within the buffer, so a cut-off directory is never taken for a whole one.
std::string first_line_within(const std::string& path, std::size_t size);

// Reads the first line of the regular file at `path`, without its line feed
// and cut after `limit` bytes; false when it cannot be opened.
bool read_first_line(const std::string& path, std::size_t limit, std::string& line);

}  // namespace other

#endif  // WEB_SERVER_MANAGER_IMPL_OTHER_FILES_H_
