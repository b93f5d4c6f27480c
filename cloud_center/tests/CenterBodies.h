// Reading back what a client sent the center: form fields and the JSON
// document inside a "message=" body.
#ifndef CLOUD_CENTER_TESTS_CENTERBODIES_H_
#define CLOUD_CENTER_TESTS_CENTERBODIES_H_

#include <string>

#include "utility/Base64.h"

namespace center_test {

// Undoes the percent-encoding of a form value ("+" is a blank).
inline std::string form_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The document of a "message=" body; `base64` for the encoded forms.
inline std::string message_of(const std::string& body, bool base64) {
  const std::string prefix = "message=";
  if (body.compare(0, prefix.size(), prefix) != 0) return "<not a message body: " + body + ">";
  std::string value = form_decode(body.substr(prefix.size()));
  return base64 ? utility::Base64::decode(value) : value;
}

}  // namespace center_test

#endif  // CLOUD_CENTER_TESTS_CENTERBODIES_H_
