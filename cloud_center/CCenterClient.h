// HTTPS POSTs to the cloud center: one fresh transfer handle per request,
// the center's reply kept as raw bytes (at most kMaxReply) and converted and
// parsed once it is all in.
//
// Thread safety: a client keeps only its settings; requests from several
// threads at once are fine once the transfer library is initialised
// (curl_global_init) by the program.
#ifndef CLOUD_CENTER_CCENTERCLIENT_H_
#define CLOUD_CENTER_CCENTERCLIENT_H_

#include <cstddef>
#include <string>

#include "cloud_center/CCenterReply.h"
#include "cloud_center/endpoints.h"

class CCenterClient {
 public:
  static const std::size_t kMaxReply = 4u << 20;     // a longer reply is a transport failure
  static const long kTransferTimeout = 10;           // seconds, every request
  static const long long kMaxUploadSize = 20971520;  // bytes of an uploaded file

  // `center`: host[:port], put between "https://" and the path; an empty
  // one sends nothing (kNotSent). `ca_file` empty: the center's certificate
  // and host name are not checked; else both are checked against that PEM
  // file and a mismatch is a transport failure.
  CCenterClient(const std::string& center, const std::string& ca_file);

  // POSTs `body` (a form body) to the endpoint; errorcode is read as a
  // decimal text.
  CCenterReply post(const Endpoint& endpoint, const std::string& body) const;

  // Uploads the regular file at `path` (at most kMaxUploadSize bytes) as the
  // multipart part "Filedata" to "/server/swfupload"; errorcode is read as a
  // JSON number. A missing, non-regular, oversized or short-read file is
  // kNotSent, without any connection.
  CCenterReply upload_file(const std::string& path) const;

 private:
  std::string center_;
  std::string ca_file_;
};

#endif  // CLOUD_CENTER_CCENTERCLIENT_H_
