/*
 * Collects one reply's pieces under a byte limit; write_callback multiplies the transfer's size
 * and count, guarding the product against wrap, and hands it to append.
 */
#include "cloud_center/CReplyBuffer.h"

bool CReplyBuffer::append(const char* data, std::size_t size) {
  // Subtracting keeps bytes_.size() within limit_ without overflow: with limit 10 and 8 bytes
  // held, a piece of 3 fails (3 > 2), and every later piece fails too.
  if (overflowed_ || size > limit_ - bytes_.size()) {
    overflowed_ = true;
    return false;
  }
  bytes_.append(data, size);
  return true;
}

std::size_t CReplyBuffer::write_callback(char* data, std::size_t size, std::size_t count,
                                         void* buffer) {
  if (count != 0 && size > static_cast<std::size_t>(-1) / count) return 0;
  std::size_t length = size * count;
  return static_cast<CReplyBuffer*>(buffer)->append(data, length) ? length : 0;
}
