#include "utility/open_regular.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace utility {

int open_regular(const std::string& path, struct stat* info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  const bool examined = ::fstat(fd, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    const int error = examined ? EINVAL : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (info != nullptr) *info = status;
  return fd;
}

}  // namespace utility
