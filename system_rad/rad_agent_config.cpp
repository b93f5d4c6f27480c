/*
 * Reads the plug-in's two entries from the agent's XML configuration by attribute; history_days
 * checks its number and falls back to a default.
 */
#include "system_rad/rad_agent_config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "utility/CXmlEx.h"

namespace rad_config {

const char kDataServiceEntry[] = "monitor_data_service";
const char kHistoryDaysEntry[] = "monitor_history_days";

namespace {

std::string entry_value(const std::string& config_file, const char* name) {
  std::string value;
  std::string xpath = std::string("//Data/var[@name='") + name + "']";
  // A failed read yields an empty value.
  if (!utility::CXmlEx::read_xml_attribute(config_file, xpath, "value", value)) value.clear();
  return value;
}

}  // namespace

std::string data_service_address(const std::string& config_file) {
  return entry_value(config_file, kDataServiceEntry);
}

int history_days(const std::string& config_file) {
  std::string text = entry_value(config_file, kHistoryDaysEntry);
  if (text.empty()) return kDefaultHistoryDays;
  errno = 0;
  char* end = nullptr;
  long days = std::strtol(text.c_str(), &end, 10);
  // Example: "7d" leaves end at 'd' and "-1" is below 0, so both give the default, while "0" gives
  // 0.
  if (errno != 0 || *end != '\0' || days < 0 || days > INT_MAX) return kDefaultHistoryDays;
  return static_cast<int>(days);
}

}  // namespace rad_config
