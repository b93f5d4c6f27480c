/*
 * Builds the form bodies of requests to the cloud center. Each JSON body goes in one "message"
 * field and is percent-encoded last, so the "+", "/" and "=" of Base64 text survive form decoding.
 */
#include "cloud_center/request_body.h"

#include "utility/Base64.h"
#include "utility/url_encode.h"

namespace {

const char kMessage[] = "message=";

}  // namespace

std::string encoded_json_body(const CRequestDocument& document) {
  // Base64 is applied before percent-encoding; center_test::message_of undoes them in the reverse
  // order.
  return kMessage + utility::url_encode(utility::Base64::encode(document.utf8_text()));
}

std::string plain_json_body(const CRequestDocument& document) {
  return kMessage + utility::url_encode(document.utf8_text());
}

std::string credentials_body(const std::string& user, const std::string& password) {
  return "username=" + utility::url_encode(user) + "&password=" + utility::url_encode(password);
}

std::string entity_envelope_body(const std::string& machine_id, const std::string& entity) {
  std::string envelope = "{\"newMachineId\":\"" + machine_id + "\",\"entity\":" + entity + "}";
  return kMessage + utility::url_encode(utility::Base64::encode(envelope));
}
