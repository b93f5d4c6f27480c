/*
 * Turns a UTF-8 reply body into a CCenterReply. parse first converts the whole body to GBK for
 * reply.text, then strictly parses the JSON and reads the used members into a scratch reply. Only
 * when every read succeeds are the members moved into the caller's reply with outcome kAnswered,
 * so a failed read leaves them untouched and the outcome kNotJson. to_gbk handles the conversion
 * with an iconv wrapper and replaces each rejected UTF-8 sequence with one "?".
 */
#include "cloud_center/CReplyParser.h"

#include <json/json.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "utility/CConv.h"

namespace {

const char kErrorcode[] = "errorcode";
const char kErrormeg[] = "errormeg";
const char kData[] = "data";
const char kAccessToken[] = "accessToken";
const char kIp[] = "ip";

// Matches bytes 0x80 to 0xBF, whose top two bits are 10.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The member `name` of `object`, or null when it is absent or null.
const Json::Value* member(const Json::Value& object, const char* name) {
  // find takes a begin and end pointer and returns null for an absent member.
  const Json::Value* value = object.find(name, name + std::char_traits<char>::length(name));
  return value == nullptr || value->isNull() ? nullptr : value;
}

// Reads the string member `name` into `gbk` (left empty when absent). False
// when the member is there but is not a string.
bool read_text(const Json::Value& object, const char* name, std::string& gbk) {
  const Json::Value* value = member(object, name);
  if (value == nullptr) return true;
  if (!value->isString()) return false;
  gbk = CReplyParser::to_gbk(value->asString());
  return true;
}

bool read_errorcode(const Json::Value& root, CReplyParser::ErrorcodeType type,
                    CCenterReply& reply) {
  const Json::Value* value = member(root, kErrorcode);
  if (value == nullptr) return true;
  if (type == CReplyParser::kErrorcodeNumber) {
    // A value that jsoncpp does not accept as an int fails the read, so the whole reply counts as
    // not JSON.
    if (!value->isInt()) return false;
    reply.errorcode = value->asInt();
  } else {
    if (!value->isString()) return false;
    // strtol reads a leading decimal number: "12abc" gives 12, and text with no digits gives 0 but
    // still sets has_errorcode.
    reply.errorcode = std::strtol(value->asString().c_str(), nullptr, 10);
  }
  reply.has_errorcode = true;
  return true;
}

bool read_members(const Json::Value& root, CReplyParser::ErrorcodeType type, CCenterReply& reply) {
  if (!root.isObject() || !read_errorcode(root, type, reply) ||
      !read_text(root, kErrormeg, reply.errormeg)) {
    return false;
  }
  const Json::Value* data = member(root, kData);
  if (data == nullptr) return true;
  // A data member that is present but not an object fails the whole read.
  return data->isObject() && read_text(*data, kAccessToken, reply.access_token) &&
         read_text(*data, kIp, reply.ip);
}

bool parse_json(const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  // Trailing content after the document, as in "{}x", makes the parse fail.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

}  // namespace

void CReplyParser::parse(const std::string& utf8_body, ErrorcodeType type, CCenterReply& reply) {
  // The text is set before parsing, so callers get the body even when it is not JSON.
  reply.text = to_gbk(utf8_body);
  reply.outcome = CCenterReply::kNotJson;
  // Reads go to a scratch reply, so a failure part way through does not change the caller's
  // members.
  CCenterReply read;
  try {
    Json::Value root;
    if (!parse_json(utf8_body, root) || !read_members(root, type, read)) return;
  } catch (const std::exception&) {
    return;
  }
  reply.errorcode = read.errorcode;
  reply.has_errorcode = read.has_errorcode;
  reply.errormeg.swap(read.errormeg);
  reply.access_token.swap(read.access_token);
  reply.ip.swap(read.ip);
  reply.outcome = CCenterReply::kAnswered;
}

std::string CReplyParser::to_gbk(const std::string& utf8) {
  std::string gbk;
  utility::CConv::Iconv converter(utility::CConv::kGbk, utility::CConv::kUtf8);
  const char* in = utf8.data();
  std::size_t left = utf8.size();
  while (left > 0) {
    // Any other result from append, or a converter that is not ok, falls through to the per-byte
    // handling below, starting where in and left now point.
    if (converter.ok() && converter.append(&in, &left, gbk) == 0) break;
    // Without a working converter, ASCII bytes are copied as they are.
    if (!converter.ok() && static_cast<unsigned char>(*in) < 0x80) {
      gbk += *in++;
      --left;
      continue;
    }
    // One "?" stands for the failing lead byte and every continuation byte after it, so a
    // truncated E4 B8 gives a single "?".
    gbk += '?';
    do {
      ++in;
      --left;
    } while (left > 0 && is_continuation(*in));
  }
  return gbk;
}
