// Whole numbers typed on the command line.
#ifndef CONSOLE_DECIMAL_H_
#define CONSOLE_DECIMAL_H_

#include <cstdint>
#include <string>

namespace console {

// Digits only, at least one, and at most `max`: no sign, space or
// base prefix, and no value that wraps around on the way.
inline bool parse_decimal(const std::string& text, std::uint64_t max, std::uint64_t& out) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return !text.empty();
}

}  // namespace console

#endif  // CONSOLE_DECIMAL_H_
