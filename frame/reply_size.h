// The exact size of a reply block before it is packed, so that a method can
// fit its outputs under rpc::kMaxReplySize instead of having the whole reply
// refused.
//
// The sizes follow the framework's encoding of a reply: the 4-byte code, the
// result list's 4-byte count, then each output as a typed value (a type byte,
// then: bool 1 byte, u32 4, u64 8, string 4-byte length and its bytes,
// record its field list, array a 4-byte count and one field list per
// element; a list is a 4-byte count and its values). A null string field
// packs as the empty string, as pack_record_fields sends it.
#ifndef FRAME_REPLY_SIZE_H_
#define FRAME_REPLY_SIZE_H_

#include <cstddef>
#include <string>
#include <type_traits>

#include "frame/marshal.h"

namespace rpc {

const std::size_t kReplyCodeSize = 4;
const std::size_t kListCountSize = 4;
const std::size_t kTypeByteSize = 1;

// Bytes of one record's field list (count and typed fields), as an element
// of an array or the body of a record value.
template <class T>
std::size_t packed_fields_size(const T& record) {
  FieldRef fields[kMaxRecordFields];
  // Read only: record_fields hands out pointers to the fields.
  std::size_t count = record_fields(const_cast<T&>(record), fields);
  std::size_t total = kListCountSize;
  for (std::size_t i = 0; i < count; ++i) {
    total += kTypeByteSize;
    switch (fields[i].code) {
      case kTypeBool:
        total += 1;
        break;
      case kTypeUInt32:
        total += 4;
        break;
      case kTypeUInt64:
        total += 8;
        break;
      default: {  // kTypeString
        const std::string* text = *static_cast<std::string* const*>(fields[i].ptr);
        total += 4 + (text != nullptr ? text->size() : 0);
      }
    }
  }
  return total;
}

// Bytes of one output value: its type byte and its encoding.
template <class T>
std::size_t packed_value_size(const T& value) {
  if constexpr (std::is_same<T, bool>::value) {
    return kTypeByteSize + 1;
  } else if constexpr (std::is_same<T, unsigned int>::value) {
    return kTypeByteSize + 4;
  } else if constexpr (std::is_same<T, unsigned long long>::value) {
    return kTypeByteSize + 8;
  } else if constexpr (std::is_same<T, std::string>::value) {
    return kTypeByteSize + 4 + value.size();
  } else if constexpr (is_record<T>::value) {
    return kTypeByteSize + packed_fields_size(value);
  } else {
    static_assert(is_record_vector<T>::value, "not a type that travels over RPC");
    std::size_t total = kTypeByteSize + kListCountSize;
    for (const auto& element : value) total += packed_fields_size(element);
    return total;
  }
}

// Bytes of the reply block of a successful call with these outputs.
template <class... Outs>
std::size_t reply_size(const Outs&... outputs) {
  return kReplyCodeSize + kListCountSize + (std::size_t{0} + ... + packed_value_size(outputs));
}

}  // namespace rpc

#endif  // FRAME_REPLY_SIZE_H_
