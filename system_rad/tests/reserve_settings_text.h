// Monitoring settings files for the reserve settings and collector tests.
#ifndef SYSTEM_RAD_TESTS_RESERVE_SETTINGS_TEXT_H_
#define SYSTEM_RAD_TESTS_RESERVE_SETTINGS_TEXT_H_

#include <string>
#include <utility>
#include <vector>

namespace system_rad_test {

const char kSettingsFile[] =
    "config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml";

// A settings file with the three switches and the devices {id, power}.
inline std::string settings_text(bool cpu, bool mem, bool net,
                                 const std::vector<std::pair<std::string, bool>>& devices) {
  auto section = [](const char* name, bool power) {
    return std::string("<") + name + "><power>" + (power ? "1" : "0") +
           "</power><duration>60</duration><max_used>90</max_used></" + name + ">\n";
  };
  std::string disk = "<disk>\n";
  for (const auto& device : devices) {
    disk += "<device id=\"" + device.first + "\"><power>" + (device.second ? "1" : "0") +
            "</power><threshold>90</threshold></device>\n";
  }
  disk += "</disk>\n";
  return "<?xml version=\"1.0\"?>\n<system_resource_anomaly_detect><resources>\n" +
         section("cpu", cpu) + section("mem", mem) + section("net", net) + disk +
         "</resources></system_resource_anomaly_detect>\n";
}

}  // namespace system_rad_test

#endif  // SYSTEM_RAD_TESTS_RESERVE_SETTINGS_TEXT_H_
