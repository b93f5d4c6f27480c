#include "utility/json_string.h"

namespace utility {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// The short escape of `c`, or null when it has none.
const char* short_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

}  // namespace

void append_json_string(const std::string& utf8, std::string& out) {
  out += '"';
  for (char c : utf8) {
    // Compared as unsigned, because bytes of 0x80 and up would be negative as a signed char and be
    // taken for control bytes.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (const char* escape = short_escape(c)) {
      out += escape;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace utility
