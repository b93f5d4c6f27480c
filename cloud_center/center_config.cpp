/*
 * Each reader fetches the "value" attribute of one var entry through CXmlEx. A failed read becomes
 * an empty string, which the callers treat as no address, uploads off, or no CA file.
 */
#include "cloud_center/center_config.h"

#include "utility/CXmlEx.h"

const char kCenterAddressXPath[] = "//Data/var[@name='cloud_center']";
const char kUploadLogXPath[] = "//Data/var[@name='upload_log']";
const char kCenterCaXPath[] = "//Data/var[@name='cloud_center_ca']";

namespace {

const char kValue[] = "value";

std::string read_value(const std::string& config_file, const char* xpath) {
  std::string value;
  // The value is cleared on failure, so a failed read always yields "".
  if (!utility::CXmlEx::read_xml_attribute(config_file, xpath, kValue, value)) value.clear();
  return value;
}

}  // namespace

bool read_center_address(const std::string& config_file, std::string& center) {
  std::string value = read_value(config_file, kCenterAddressXPath);
  if (value.empty()) return false;
  center = value;
  return true;
}

bool read_upload_log(const std::string& config_file) {
  // Any value other than exactly "1", such as "true" or " 1", counts as off.
  return read_value(config_file, kUploadLogXPath) == "1";
}

std::string read_center_ca_file(const std::string& config_file) {
  return read_value(config_file, kCenterCaXPath);
}
