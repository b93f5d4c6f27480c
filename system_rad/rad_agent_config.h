// The resource plug-in's entries of the agent's config.xml ("./config.xml"
// below the working directory, one <var name="..." value="..."/> each).
#ifndef SYSTEM_RAD_RAD_AGENT_CONFIG_H_
#define SYSTEM_RAD_RAD_AGENT_CONFIG_H_

#include <string>

namespace rad_config {

// The entry names.
extern const char kDataServiceEntry[];  // "monitor_data_service"
extern const char kHistoryDaysEntry[];  // "monitor_history_days"
constexpr int kDefaultHistoryDays = 30;

// The data service's host[:port]; empty when the entry is missing or empty.
std::string data_service_address(const std::string& config_file = "./config.xml");
// Days of history kept; 0 keeps everything. kDefaultHistoryDays when the
// entry is missing, empty or not a whole number from 0 up.
int history_days(const std::string& config_file = "./config.xml");

}  // namespace rad_config

#endif  // SYSTEM_RAD_RAD_AGENT_CONFIG_H_
