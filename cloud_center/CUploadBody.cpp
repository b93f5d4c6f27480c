/*
 * load clears the body and opens the file through open_regular, which fills the stat info. It
 * checks the size against max_size, then builds one exact-size buffer from the part header with
 * the base name, the file bytes read in place and the closing delimiter. It swaps that buffer in
 * only when every step succeeds.
 */
#include "cloud_center/CUploadBody.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "utility/open_regular.h"

// String-literal concatenation shares the boundary between the content-type header and both
// delimiters.
#define UPLOAD_BOUNDARY "----------koplatech"

const char CUploadBody::kContentTypeHeader[] =
    "Content-Type: multipart/form-data; boundary=" UPLOAD_BOUNDARY;

namespace {

const char kPartStart[] = "--" UPLOAD_BOUNDARY "\r\n";
const char kDisposition[] = "Content-Disposition: form-data; name=\"Filedata\"; filename=\"";
const char kDispositionEnd[] = "\"\r\n";
const char kPartType[] = "Content-Type: application/octet-stream\r\n\r\n";
// The leading CRLF ends the file data, and the trailing "--" closes the multipart body.
const char kPartEnd[] = "\r\n--" UPLOAD_BOUNDARY "--";

std::string base_name(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // "a/b/c.txt" gives "c.txt", a path without a slash is returned whole, and a trailing slash
  // gives "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads exactly `size` bytes; false on an error or an early end of file.
bool read_whole(int fd, char* out, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::read(fd, out, size);
    // An interrupted read is retried, while a return of 0 means the file ended before size bytes
    // were read.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Closes the descriptor on every return path of load.
class CFd {
 public:
  explicit CFd(int fd) : fd_(fd) {}
  ~CFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool CUploadBody::load(const std::string& path, long long max_size) {
  // Clearing first leaves an empty body after any failure below.
  buffer_.reset();
  size_ = 0;
  struct stat info;
  CFd file(utility::open_regular(path, &info));
  if (file.get() < 0 || info.st_size < 0 || info.st_size > max_size) return false;

  std::string head = kPartStart;
  head += kDisposition;
  head += base_name(path);
  head += kDispositionEnd;
  head += kPartType;
  std::size_t file_size = static_cast<std::size_t>(info.st_size);
  // Subtracting one drops the terminating NUL of the delimiter literal.
  std::size_t size = head.size() + file_size + (sizeof kPartEnd - 1);

  // Allocating with nothrow turns a failed allocation into a false return instead of an exception.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) return false;
  std::memcpy(buffer.get(), head.data(), head.size());
  if (!read_whole(file.get(), buffer.get() + head.size(), file_size)) return false;
  std::memcpy(buffer.get() + head.size() + file_size, kPartEnd, sizeof kPartEnd - 1);
  buffer_.swap(buffer);
  size_ = size;
  return true;
}
