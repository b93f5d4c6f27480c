/*
 * Opens a path read-only without blocking and keeps the descriptor only when fstat shows a regular
 * file. read_regular builds on that check and reads the whole file in 64 KiB chunks under a byte
 * limit. The limit is checked twice: first against the size fstat reported, then against the bytes
 * actually read, since the file may grow while it is read.
 */
#include "utility/open_regular.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace utility {

namespace {

const std::size_t kReadChunk = 64 * 1024;

}  // namespace

int open_regular(const std::string& path, struct stat* info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  const bool examined = ::fstat(fd, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    // The error is saved before close, which may change errno; EINVAL marks a file that opened but
    // is not regular.
    const int error = examined ? EINVAL : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (info != nullptr) *info = status;
  return fd;
}

bool read_regular(const std::string& path, std::size_t limit, std::string& content) {
  content.clear();
  struct stat info;
  const int fd = open_regular(path, &info);
  if (fd < 0) return false;
  bool ok = static_cast<unsigned long long>(info.st_size) <= limit;
  if (ok) content.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[kReadChunk];
  while (ok) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = content.size() + static_cast<std::size_t>(got) <= limit;
    if (ok) content.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!ok) content.clear();
  return ok;
}

}  // namespace utility
