#include "system_rad/CSendData.h"

#include <curl/curl.h>
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const char kUpdatePath[] = "/update_data";
const char kFetchPath[] = "/fetch_data";
const char kCreateInfoPath[] = "/nginx";

// The flag of set_abort_flag; null for none.
std::atomic<const std::atomic<bool>*> g_abort_flag{nullptr};

struct HandleCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleCleanup>;

std::size_t write_callback(char* data, std::size_t size, std::size_t nmemb, void* target) {
  return OnWriteData(data, size, nmemb, *static_cast<std::string*>(target));
}

// A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int progress_callback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const std::atomic<bool>* flag = g_abort_flag.load();
  return flag != nullptr && flag->load() ? 1 : 0;
}

Json::Value string_array(const std::vector<std::string>& texts) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : texts) array.append(text);
  return array;
}

Json::Value number_array(const std::vector<double>& numbers) {
  Json::Value array(Json::arrayValue);
  for (double number : numbers) array.append(number);
  return array;
}

// One transfer of `url` into `response`; a POST of `body` when it is given.
bool transfer(const std::string& url, const std::string* body, std::string& response) {
  Handle handle(curl_easy_init());
  if (!handle) return false;
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_callback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A stalled service must not hold the worker (and a stop that joins it).
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CSendData::kConnectTimeout);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, CSendData::kTotalTimeout);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress_callback);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    response = curl_easy_strerror(result);
    return false;
  }
  return true;
}

// Prints the styled document as "--<document>--" and posts it raw.
void print_and_post(const std::string& url, const std::string& text, std::string& response) {
  std::printf("--%s--\n", text.c_str());
  std::fflush(stdout);
  CSendData::post_data(url, text, response);
}

}  // namespace

constexpr long CSendData::kConnectTimeout;
constexpr long CSendData::kTotalTimeout;
constexpr std::size_t CSendData::kMaxResponse;

bool CSendData::init() {
  curl_global_init(CURL_GLOBAL_ALL);
  return true;
}

void CSendData::release() { curl_global_cleanup(); }

bool CSendData::post_data(const std::string& url, const std::string& body, std::string& response) {
  return transfer(url, &body, response);
}

bool CSendData::get_data(const std::string& url, std::string& response) {
  return transfer(url, nullptr, response);
}

std::string CSendData::update_document(const update_param_t& param) {
  Json::Value document(Json::objectValue);
  document["id"] = param.id;
  document["ds_name"] = param.ds_name;
  document["time_start"] = param.time_start;
  Json::Value value(Json::objectValue);
  auto own = param.values.find(param.ds_name);
  if (own != param.values.end()) {
    // A single series named after the resource (CPU, memory).
    document["ds_sub_name"] = Json::Value(Json::nullValue);
    value[own->first] = number_array(own->second);
  } else {
    Json::Value names(Json::arrayValue);
    for (const auto& series : param.values) {
      names.append(series.first);
      value[series.first] = number_array(series.second);
    }
    document["ds_sub_name"] = names;
  }
  document["value"] = value;
  return document.toStyledString();
}

std::string CSendData::fetch_document(const fetch_param_t& param) {
  Json::Value document(Json::objectValue);
  document["id"] = param.id;
  document["ds_name"] = param.ds_name;
  document["data_type"] = param.data_type;
  document["step"] = param.step;
  document["time_start"] = param.time_start;
  document["time_end"] = param.time_end;
  document["ds_sub_name"] =
      param.ds_sub_name.empty() ? Json::Value(Json::nullValue) : string_array(param.ds_sub_name);
  return document.toStyledString();
}

void CSendData::send_update_json(const std::string& server, const update_param_t& param,
                                 std::string& response) {
  print_and_post(server + kUpdatePath, update_document(param), response);
}

void CSendData::send_fetch_json(const std::string& server, const fetch_param_t& param,
                                std::string& response) {
  print_and_post(server + kFetchPath, fetch_document(param), response);
}

void CSendData::get_rrd_create_info(const std::string& server, std::string& response) {
  get_data(server + kCreateInfoPath, response);
}

void CSendData::set_abort_flag(const std::atomic<bool>* flag) { g_abort_flag.store(flag); }

std::size_t OnWriteData(void* data, std::size_t size, std::size_t nmemb, std::string& target) {
  std::size_t count = size * nmemb;
  std::size_t room = CSendData::kMaxResponse - std::min(target.size(), CSendData::kMaxResponse);
  std::size_t taken = std::min(count, room);
  target.append(static_cast<const char*>(data), taken);
  // A short count ends the transfer: a reply beyond the bound is not kept.
  return taken;
}
