/*
 * Keeps the members in a map ordered by name. utf8_text walks that map in key order, converts each
 * name and each text to UTF-8 separately before escaping it, and writes integers with
 * std::to_string.
 */
#include "cloud_center/CRequestDocument.h"

#include "utility/CGbkConverter.h"
#include "utility/json_string.h"

void CRequestDocument::set(const std::string& name, const std::string& gbk_text) {
  members_[name] = Member{true, gbk_text, 0};
}

void CRequestDocument::set_int(const std::string& name, long long value) {
  members_[name] = Member{false, std::string(), value};
}

std::string CRequestDocument::utf8_text() const {
  std::string out = "{";
  for (const auto& entry : members_) {
    // Only the first member follows "{" directly, giving {"a":1,"b":"x"}.
    if (out.size() > 1) out += ',';
    utility::append_json_string(utility::CGbkConverter::to_utf8(entry.first), out);
    out += ':';
    if (entry.second.is_text) {
      utility::append_json_string(utility::CGbkConverter::to_utf8(entry.second.text), out);
    } else {
      out += std::to_string(entry.second.number);
    }
  }
  out += "}\n";
  return out;
}
