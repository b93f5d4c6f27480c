// The JSON document of one request: an object whose members are texts (GBK,
// as everything inside the agent) or integers.
#ifndef CLOUD_CENTER_CREQUESTDOCUMENT_H_
#define CLOUD_CENTER_CREQUESTDOCUMENT_H_

#include <map>
#include <string>

class CRequestDocument {
 public:
  // Sets a member; a name set again keeps the last value.
  void set(const std::string& name, const std::string& gbk_text);
  void set_int(const std::string& name, long long value);

  // The document as the center reads it: UTF-8, compact (no white space),
  // members in ascending byte order of their names, one line feed at the
  // end. Each text is converted to UTF-8 on its own before it is escaped
  // the usual JSON way, so a byte that is not GBK spoils only its own
  // member (it becomes U+FFFD). Pure-ASCII documents come out as the usual
  // compact writer writes them.
  std::string utf8_text() const;

 private:
  struct Member {
    bool is_text;
    std::string text;
    long long number;
  };
  std::map<std::string, Member> members_;  // std::string orders by unsigned byte
};

#endif  // CLOUD_CENTER_CREQUESTDOCUMENT_H_
