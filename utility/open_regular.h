// Opening a file for reading only when it is a regular file.
#ifndef UTILITY_OPEN_REGULAR_H_
#define UTILITY_OPEN_REGULAR_H_

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace utility {

// Opens `path` for reading (close-on-exec) when it is a regular file; a
// symbolic link to one is followed. The open does not block, so a FIFO or a
// device put in the file's place cannot hang the caller. Returns the
// descriptor, or -1 with errno set: EINVAL when the file is not a regular
// one. `info`, when given, receives the file's status on success.
int open_regular(const std::string& path, struct stat* info = nullptr);

// Reads all of the regular file `path` (opened as above) into `content`.
// False, with `content` empty, when it cannot be opened, is not a regular
// file, holds more than `limit` bytes or a read fails.
bool read_regular(const std::string& path, std::size_t limit, std::string& content);

}  // namespace utility

#endif  // UTILITY_OPEN_REGULAR_H_
