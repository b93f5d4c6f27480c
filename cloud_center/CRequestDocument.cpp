#include "cloud_center/CRequestDocument.h"

#include "utility/CGbkConverter.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Appends `text` (UTF-8) as a JSON string: the quote, the backslash and the
// control characters escaped as the usual compact writer escapes them, every
// other byte (non-ASCII ones included) written as it is.
void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

void CRequestDocument::set(const std::string& name, const std::string& gbk_text) {
  members_[name] = Member{true, gbk_text, 0};
}

void CRequestDocument::set_int(const std::string& name, long long value) {
  members_[name] = Member{false, std::string(), value};
}

std::string CRequestDocument::utf8_text() const {
  std::string out = "{";
  for (const auto& entry : members_) {
    if (out.size() > 1) out += ',';
    append_quoted(out, utility::CGbkConverter::to_utf8(entry.first));
    out += ':';
    if (entry.second.is_text) {
      append_quoted(out, utility::CGbkConverter::to_utf8(entry.second.text));
    } else {
      out += std::to_string(entry.second.number);
    }
  }
  out += "}\n";
  return out;
}
