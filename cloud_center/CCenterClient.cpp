/*
 * Builds and runs HTTPS POST transfers to the center with libcurl. post and upload_file each fill
 * a Request with the URL, a body pointer and size, optional headers and how errorcode is to be
 * read. They pass it to perform, which makes a fresh easy handle, sets transport options, collects
 * the reply into a bounded CReplyBuffer, and then either records a transport failure or hands the
 * bytes to CReplyParser. Handles and header lists are held by unique_ptrs with curl cleanup
 * deleters, so every return path frees them.
 */
#include "cloud_center/CCenterClient.h"

#include <curl/curl.h>

#include <memory>

#include "cloud_center/CReplyBuffer.h"
#include "cloud_center/CReplyParser.h"
#include "cloud_center/CUploadBody.h"

// These are definitions of the constants initialised in the class; before C++17 they are needed
// whenever a constant is odr-used, for example when it is bound to a const reference.
const std::size_t CCenterClient::kMaxReply;
const long CCenterClient::kTransferTimeout;
const long long CCenterClient::kMaxUploadSize;

namespace {

const char kScheme[] = "https://";

struct HandleCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Handle = std::unique_ptr<CURL, HandleCleanup>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListCleanup>;

// What one transfer sends.
struct Request {
  std::string url;
  // Points at the caller's Endpoint, which must outlive perform; perform reads its connect timeout
  // and its ipv4_nosignal flag.
  const Endpoint* endpoint;
  // CURLOPT_POSTFIELDS does not copy this buffer, so the caller's string or CUploadBody must stay
  // alive until perform returns.
  const char* body;
  std::size_t body_size;
  curl_slist* headers;  // null: none of our own
  // Tells CReplyParser how to read errorcode: as decimal text for form posts and as a JSON number
  // for the file upload.
  CReplyParser::ErrorcodeType errorcode_type;
};

void set_transport_options(CURL* handle, const Request& request, const std::string& ca_file) {
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  if (ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    // Only the configured CA vouches for the center, not the system's store.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
  // The connect timeout is set per endpoint, while the whole transfer is capped at
  // kTransferTimeout seconds for every request.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.endpoint->connect_timeout);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, CCenterClient::kTransferTimeout);
  if (request.endpoint->ipv4_nosignal) {
    // NOSIGNAL stops libcurl from using signals for its timeouts, which matters when several
    // threads run transfers; IPRESOLVE_V4 limits name resolution to IPv4 addresses.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  }
}

CCenterReply perform(const Request& request, const std::string& ca_file) {
  CCenterReply reply;
  Handle handle(curl_easy_init());
  // When curl_easy_init fails, the reply keeps its default outcome, kNotSent.
  if (!handle) return reply;
  CReplyBuffer buffer(CCenterClient::kMaxReply);
  set_transport_options(handle.get(), request, ca_file);
  curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, request.body);
  // The size is given explicitly so that curl does not measure the body with strlen; an uploaded
  // file may contain zero bytes.
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(request.body_size));
  // Without headers of our own, curl sends its default form Content-Type for POSTFIELDS.
  if (request.headers != nullptr)
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, request.headers);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &CReplyBuffer::write_callback);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &buffer);

  // This blocks until the transfer ends or a timeout fires; the handle and the buffer are freed on
  // return in either case.
  CURLcode result = curl_easy_perform(handle.get());
  if (result != CURLE_OK) {
    reply.outcome = CCenterReply::kTransportFailure;
    reply.transport_error = static_cast<int>(result);
    // When the buffer reports that it overflowed, the reason names the size bound rather than
    // curl's generic error text.
    reply.transport_reason =
        buffer.overflowed() ? "reply longer than the bound" : curl_easy_strerror(result);
    return reply;
  }
  // Only a completed transfer reaches the parser, which gets the whole buffer at once and fills in
  // the reply's outcome and fields.
  CReplyParser::parse(buffer.bytes(), request.errorcode_type, reply);
  return reply;
}

}  // namespace

CCenterClient::CCenterClient(const std::string& center, const std::string& ca_file)
    : center_(center), ca_file_(ca_file) {}

CCenterReply CCenterClient::post(const Endpoint& endpoint, const std::string& body) const {
  // With no center configured, this returns kNotSent before curl is touched.
  if (center_.empty()) return CCenterReply();
  Request request{kScheme + center_ + endpoint.path, &endpoint, body.c_str(), body.size(), nullptr,
                  CReplyParser::kErrorcodeText};
  return perform(request, ca_file_);
}

CCenterReply CCenterClient::upload_file(const std::string& path) const {
  if (center_.empty()) return CCenterReply();
  CUploadBody body;
  // The file is read fully into memory before any connection is made; body must outlive perform
  // because curl reads from it directly.
  if (!body.load(path, kMaxUploadSize)) return CCenterReply();
  // If curl_slist_append returns null, the result is also kNotSent; headers is freed when this
  // method returns, after perform has finished.
  HeaderList headers(curl_slist_append(nullptr, CUploadBody::kContentTypeHeader));
  if (!headers) return CCenterReply();
  const Endpoint& endpoint = endpoint::kFileUpload;
  Request request{
      kScheme + center_ + endpoint.path, &endpoint, body.data(), body.size(), headers.get(),
      CReplyParser::kErrorcodeNumber};
  return perform(request, ca_file_);
}
