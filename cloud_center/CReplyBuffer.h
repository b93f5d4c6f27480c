// The raw bytes of one reply, kept as the transfer delivers them, up to a
// bound: nothing is converted or parsed before the whole body is in, so a
// character split between two pieces arrives whole.
//
// One buffer per request; not thread-safe.
#ifndef CLOUD_CENTER_CREPLYBUFFER_H_
#define CLOUD_CENTER_CREPLYBUFFER_H_

#include <cstddef>
#include <string>

class CReplyBuffer {
 public:
  explicit CReplyBuffer(std::size_t limit) : limit_(limit) {}
  CReplyBuffer(const CReplyBuffer&) = delete;
  CReplyBuffer& operator=(const CReplyBuffer&) = delete;

  // Appends the piece when the whole stays within the limit. Otherwise
  // keeps nothing of it, remembers the overflow and returns false.
  bool append(const char* data, std::size_t size);

  // The transfer library's write callback; `buffer` is a CReplyBuffer*.
  // Returns a short count (0) once the limit would be passed, which makes
  // the transfer fail.
  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* buffer);

  const std::string& bytes() const { return bytes_; }
  bool overflowed() const { return overflowed_; }

 private:
  std::size_t limit_;
  std::string bytes_;
  bool overflowed_ = false;
};

#endif  // CLOUD_CENTER_CREPLYBUFFER_H_
