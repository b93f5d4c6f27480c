// Reads the cloud center's reply envelope from the raw (UTF-8) body: a JSON
// object with errorcode, errormeg and data {accessToken, ip}.
//
// The document is parsed as UTF-8 and only the members used are converted
// to GBK afterwards, so a GBK byte that looks like a backslash or a quote
// never reaches the JSON parser. Stateless; safe from any thread.
#ifndef CLOUD_CENTER_CREPLYPARSER_H_
#define CLOUD_CENTER_CREPLYPARSER_H_

#include <string>

#include "cloud_center/CCenterReply.h"

class CReplyParser {
 public:
  enum ErrorcodeType {
    kErrorcodeText,    // a JSON string read as a decimal number
    kErrorcodeNumber,  // a JSON integer (the file upload)
  };

  // Sets reply.text to the whole body in GBK and, when the body is a JSON
  // object whose used members have their types, reads them with outcome
  // kAnswered; otherwise the outcome is kNotJson. A member that is null
  // counts as absent. Never throws.
  static void parse(const std::string& utf8_body, ErrorcodeType type, CCenterReply& reply);

  // UTF-8 to GBK; each character that is not valid UTF-8 or has no GBK form
  // becomes one "?".
  static std::string to_gbk(const std::string& utf8);
};

#endif  // CLOUD_CENTER_CREPLYPARSER_H_
