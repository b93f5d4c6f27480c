// What one request to the cloud center came to.
#ifndef CLOUD_CENTER_CCENTERREPLY_H_
#define CLOUD_CENTER_CCENTERREPLY_H_

#include <string>

struct CCenterReply {
  enum Outcome {
    kNotSent,           // no transfer handle, no center address, or (upload) no usable file
    kTransportFailure,  // the transfer failed: refused, timed out, TLS, reply above the bound
    kNotJson,           // the reply is not a JSON object, or a member used has the wrong type
    kAnswered,          // the members below are read
  };

  Outcome outcome = kNotSent;
  int transport_error = 0;       // the transfer library's code, for kTransportFailure
  std::string transport_reason;  // its text for that code
  // The whole reply converted from UTF-8 to GBK once it was all in (also
  // for kNotJson): what the agent's callers get back as "the response".
  std::string text;
  // kAnswered only. errorcode: a JSON string read as a decimal number (an
  // absent member or a text without digits reads 0); for the file upload a
  // JSON number, and has_errorcode tells whether it was there. The texts are
  // GBK and empty when absent.
  long errorcode = 0;
  bool has_errorcode = false;
  std::string errormeg;
  std::string access_token;  // data.accessToken
  std::string ip;            // data.ip
};

#endif  // CLOUD_CENTER_CCENTERREPLY_H_
