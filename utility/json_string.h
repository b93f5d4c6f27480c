// JSON strings as the compact writers of the agent write them.
#ifndef UTILITY_JSON_STRING_H_
#define UTILITY_JSON_STRING_H_

#include <string>

namespace utility {

// Appends `utf8` to `out` as a JSON string: the quote, the backslash and the
// control characters escaped ("\b", "\f", "\n", "\r", "\t", other bytes
// below 0x20 as "\u00xx"), every other byte written as it is, so non-ASCII
// UTF-8 stays raw.
void append_json_string(const std::string& utf8, std::string& out);

}  // namespace utility

#endif  // UTILITY_JSON_STRING_H_
