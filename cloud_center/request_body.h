// The four form bodies a request to the cloud center can carry. All are
// sent as application/x-www-form-urlencoded; percent-encoding keeps letters,
// digits and "-._~", turns a blank into "+" and every other byte into %XX.
#ifndef CLOUD_CENTER_REQUEST_BODY_H_
#define CLOUD_CENTER_REQUEST_BODY_H_

#include <string>

#include "cloud_center/CRequestDocument.h"

// "message=" + percent-encode(Base64(UTF-8 JSON text)).
std::string encoded_json_body(const CRequestDocument& document);
// "message=" + percent-encode(UTF-8 JSON text).
std::string plain_json_body(const CRequestDocument& document);
// "username=" + percent-encode(user) + "&password=" + percent-encode(password).
std::string credentials_body(const std::string& user, const std::string& password);
// "message=" + percent-encode(Base64(envelope)), the envelope being
// {"newMachineId":"<id>","entity":<entity>} built by concatenation: no
// escaping, no conversion, no final line feed. The entity is the caller's
// JSON value, inserted as given.
std::string entity_envelope_body(const std::string& machine_id, const std::string& entity);

#endif  // CLOUD_CENTER_REQUEST_BODY_H_
