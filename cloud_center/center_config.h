// The cloud-center settings of the agent's config.xml: the center's address,
// the log-upload switch and the optional CA certificate for the center.
#ifndef CLOUD_CENTER_CENTER_CONFIG_H_
#define CLOUD_CENTER_CENTER_CONFIG_H_

#include <string>

// XPaths of the entries; each keeps its value in the attribute "value".
extern const char kCenterAddressXPath[];  // "//Data/var[@name='cloud_center']"
extern const char kUploadLogXPath[];      // "//Data/var[@name='upload_log']"
extern const char kCenterCaXPath[];       // "//Data/var[@name='cloud_center_ca']"

// The center's address (host[:port]). False when the file, the entry or a
// non-empty value is missing: such a center cannot be reached.
bool read_center_address(const std::string& config_file, std::string& center);
// Whether log uploads are on: the upload_log value is exactly "1".
bool read_upload_log(const std::string& config_file);
// The PEM file of the CA that signs the center's certificate, or "" when
// none is configured (the center's certificate is then not checked).
std::string read_center_ca_file(const std::string& config_file);

#endif  // CLOUD_CENTER_CENTER_CONFIG_H_
