/*
 * Builds output JSON through typed factory functions and serialises it recursively in write, which
 * text wraps. Objects keep keys_ and items_ as parallel vectors, so members print in the order add
 * placed them.
 */
#include "console/COrderedJson.h"

#include <cassert>
#include <cstdio>
#include <string>
#include <utility>

#include "utility/json_string.h"

namespace console {

COrderedJson COrderedJson::from_bool(bool value) {
  COrderedJson json;
  json.kind_ = kBool;
  json.flag_ = value;
  return json;
}

COrderedJson COrderedJson::from_u64(std::uint64_t value) {
  COrderedJson json;
  // Numbers are kept as decimal digits, so 64-bit values print exactly and never pass through a
  // double.
  json.kind_ = kNumber;
  json.string_ = std::to_string(value);
  return json;
}

COrderedJson COrderedJson::from_i64(std::int64_t value) {
  COrderedJson json;
  json.kind_ = kNumber;
  json.string_ = std::to_string(value);
  return json;
}

COrderedJson COrderedJson::from_string(const std::string& utf8) {
  COrderedJson json;
  json.kind_ = kString;
  json.string_ = utf8;
  return json;
}

COrderedJson COrderedJson::array() {
  COrderedJson json;
  json.kind_ = kArray;
  return json;
}

COrderedJson COrderedJson::object() {
  COrderedJson json;
  json.kind_ = kObject;
  return json;
}

COrderedJson& COrderedJson::append(COrderedJson element) {
  // The kind is checked only by assert, which builds with NDEBUG drop.
  assert(kind_ == kArray);
  items_.push_back(std::move(element));
  return *this;
}

COrderedJson& COrderedJson::add(const std::string& key, COrderedJson value) {
  assert(kind_ == kObject);
  // Key and value are pushed together, keeping keys_[i] paired with items_[i] for write.
  keys_.push_back(key);
  items_.push_back(std::move(value));
  return *this;
}

std::string COrderedJson::text() const {
  std::string out;
  write(out);
  return out;
}

void COrderedJson::write(std::string& out) const {
  switch (kind_) {
    case kNull:
      out += "null";
      return;
    case kBool:
      out += flag_ ? "true" : "false";
      return;
    case kNumber:
      out += string_;
      return;
    case kString:
      utility::append_json_string(string_, out);
      return;
    case kArray:
    case kObject:
      break;
  }
  // Scalars have returned above. Arrays and objects share one loop and differ only in their
  // brackets and the key before each value, e.g. {"a":1,"b":[true]}.
  bool object = kind_ == kObject;
  out += object ? '{' : '[';
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out += ',';
    if (object) {
      utility::append_json_string(keys_[i], out);
      out += ':';
    }
    items_[i].write(out);
  }
  out += object ? '}' : ']';
}

}  // namespace console
