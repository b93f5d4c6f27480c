// The data service client: builds the JSON documents of the collector and
// posts them over HTTP. Stateless; every operation is static.
//
// Transfers give up after kConnectTimeout seconds to connect and
// kTotalTimeout seconds in all, keep at most kMaxResponse bytes of a reply,
// and end early once the abort flag given to set_abort_flag is set.
#ifndef SYSTEM_RAD_CSENDDATA_H_
#define SYSTEM_RAD_CSENDDATA_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct update_param_t {
  std::string id;       // the machine id
  std::string ds_name;  // "cpu", "mem", "netio", "disk"
  std::int32_t time_start = 0;
  std::vector<std::string> ds_sub_name;
  std::map<std::string, std::vector<double>> values;  // series name -> samples
};

struct fetch_param_t {
  std::string id;
  std::string ds_name;
  std::vector<std::string> ds_sub_name;
  std::string data_type;
  std::int32_t time_start = 0;
  std::int32_t time_end = 0;
  std::int32_t step = 0;
};

class CSendData {
 public:
  static constexpr long kConnectTimeout = 10;
  static constexpr long kTotalTimeout = 30;
  static constexpr std::size_t kMaxResponse = 64 * 1024;

  static bool init();
  static void release();

  static bool post_data(const std::string& url, const std::string& body, std::string& response);
  static bool get_data(const std::string& url, std::string& response);
  static void send_update_json(const std::string& server, const update_param_t& param,
                               std::string& response);
  static void send_fetch_json(const std::string& server, const fetch_param_t& param,
                              std::string& response);
  static void get_rrd_create_info(const std::string& server, std::string& response);

  // The documents as they are posted (styled JSON).
  static std::string update_document(const update_param_t& param);
  static std::string fetch_document(const fetch_param_t& param);

  // Transfers in progress and later ones end once `*flag` is true; null
  // for none. The flag must outlive the transfers.
  static void set_abort_flag(const std::atomic<bool>* flag);
};

// Appends size * nmemb bytes to `target`, up to CSendData::kMaxResponse.
std::size_t OnWriteData(void* data, std::size_t size, std::size_t nmemb, std::string& target);

#endif  // SYSTEM_RAD_CSENDDATA_H_
