#include "cloud_center/ip_range.h"

#include <cstdint>

namespace {

// The three ranges of private IPv4 addresses, tried in this order.
const char* const kPrivateRanges[] = {"10.0.0.0-10.255.255.255", "172.16.0.0-172.31.255.255",
                                      "192.168.0.0-192.168.255.255"};

// Dots after the third do not move the number into the address: they are
// ignored like any other non-digit, so "1.2.3.4.5" reads as 1.2.3.45.
const int kMaxDots = 3;

}  // namespace

const char* ip2uint32(const char* text, unsigned long* value) {
  // 64-bit unsigned arithmetic: over-long numbers wrap instead of
  // overflowing, and with at most three dots every shift is 8 to 32 bits.
  std::uint64_t address = 0;
  std::uint64_t number = 0;
  int dots = 0;
  const char* p = text;
  for (; *p != '\0' && *p != '-'; ++p) {
    if (*p >= '0' && *p <= '9') {
      number = number * 10 + static_cast<std::uint64_t>(*p - '0');
    } else if (*p == '.' && dots < kMaxDots) {
      address = (address << 8) + number;
      number = 0;
      ++dots;
    }
  }
  address = (address << (8 * (4 - dots))) + (number << (8 * (3 - dots)));
  *value = static_cast<unsigned long>(address & 0xffffffffu);
  return *p == '-' ? p + 1 : p;
}

bool ip_in_range(const char* range, const char* ip) {
  unsigned long start = 0;
  unsigned long end = 0;
  unsigned long address = 0;
  ip2uint32(ip2uint32(range, &start), &end);
  if (end == 0) end = start;
  ip2uint32(ip, &address);
  return start <= address && address <= end;
}

bool IsLAN(const char* ip) {
  for (const char* range : kPrivateRanges)
    if (ip_in_range(range, ip)) return true;
  return false;
}
