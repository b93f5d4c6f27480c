/*
 * Implements the cloud-center operations on top of CCenterClient. init reads the machine id,
 * center address, upload switch and CA file, then starts libcurl. Each later operation builds a
 * body (a CRequestDocument encoded as JSON, or an entity envelope) and sends it through a
 * short-lived CCenterClient. It then turns the CCenterReply into a bool and a response text,
 * writing to the object's own log. Operations that send the stored machine id return false without
 * sending when init could not get one.
 */
#include "cloud_center/CCloudCenterImpl.h"

#include <curl/curl.h>

#include <cstdio>
#include <ctime>

#include "cloud_center/CRequestDocument.h"
#include "cloud_center/center_config.h"
#include "cloud_center/endpoints.h"
#include "cloud_center/machine_id.h"
#include "cloud_center/pc_info.h"
#include "cloud_center/request_body.h"

using center_plugin::get_pc_info;

namespace {

const char kLogPath[] = "./runlog/cloud_center.log";
// The agent's own account on the center for server log-ins.
const char kServerUser[] = "kopla_admin";
const char kServerPassword[] = "vnrqe_tizobelk";
const long kLoginCodeAccepted = 24;  // a log-in the center already knew

// Log paths by upload type.
const Endpoint* const kLogEndpoints[] = {&endpoint::kKernelLog, &endpoint::kWebLog,
                                         &endpoint::kLoginLog, &endpoint::kMonitorLog};

// True only when the center answered with parsable JSON carrying this errorcode. Checking outcome
// matters because errorcode defaults to 0, so a failed transfer must not count as a match for 0.
bool answered_with(const CCenterReply& reply, long code) {
  return reply.outcome == CCenterReply::kAnswered && reply.errorcode == code;
}

// "%4d-%02d-%02d %02d:%02d:%02d  " of the local time now.
std::string inspection_time() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local struct, so concurrent requests do not share the static result that
  // std::localtime uses.
  localtime_r(&now, &local);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. The text ends in two
  // spaces and fits well within 64 bytes.
  std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d  ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Whether a transfer failed on the center's certificate.
bool certificate_failure(int code) {
  // Three curl codes count as certificate trouble: failed peer verification, an unusable CA file,
  // and an SSL connect error.
  return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
         code == CURLE_SSL_CONNECT_ERROR;
}

}  // namespace

CCloudCenterImpl::CCloudCenterImpl()
    : upload_log_(false), tls_failure_logged_(false), transfer_library_ready_(false) {}

bool CCloudCenterImpl::init(const std::string& install_dir) {
  install_dir_ = install_dir;
  upload_log_ = false;
  log_.init(kLogPath, false, false);
  // Without a machine id the stored id stays empty, and every operation that sends it returns
  // false before any request.
  if (!get_machineId_impl(machine_id_)) {
    machine_id_.clear();
    log_.write_log("get_machineId fails!");
  }
  const std::string config = install_dir_ + "/config.xml";
  // An unreadable address leaves center_ empty, which makes every later request kNotSent.
  if (!read_center_address(config, center_)) center_.clear();
  upload_log_ = read_upload_log(config);
  ca_file_ = read_center_ca_file(config);
  // Only this result is returned; a missing machine id or center address does not make init fail.
  transfer_library_ready_ = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  return transfer_library_ready_;
}

void CCloudCenterImpl::release() {
  // This guard pairs curl_global_cleanup with one successful curl_global_init, so a second
  // release, or a release after a failed init, does nothing.
  if (!transfer_library_ready_) return;
  curl_global_cleanup();
  transfer_library_ready_ = false;
}

bool CCloudCenterImpl::get_machineId(std::string& id) {
  id = machine_id_;
  return !id.empty();
}

CCenterReply CCloudCenterImpl::post(const Endpoint& endpoint, const std::string& body) {
  // A new client is made for each request and copies center_ and ca_file_; nothing else carries
  // over between requests.
  CCenterReply reply = CCenterClient(center_, ca_file_).post(endpoint, body);
  note_transport_failure(reply);
  return reply;
}

void CCloudCenterImpl::note_transport_failure(const CCenterReply& reply) {
  if (ca_file_.empty() || reply.outcome != CCenterReply::kTransportFailure ||
      !certificate_failure(reply.transport_error) || tls_failure_logged_.exchange(true)) {
    return;
  }
  log_.write_log("the center's certificate was not accepted (CA file %s): %s", ca_file_.c_str(),
                 reply.transport_reason.c_str());
}

bool CCloudCenterImpl::login_to_cloud_center(std::string& token, std::string& ip,
                                             std::string& response) {
  // Server log-in without pcname; login_to_cloud_center and send_statistical share log_in and
  // differ only in endpoint and pcname.
  return log_in(endpoint::kServerLogin, false, token, ip, response);
}

bool CCloudCenterImpl::send_statistical(std::string& response, bool) {
  std::string token, ip;
  // token and ip are filled by log_in but discarded here; only response reaches the caller.
  return log_in(endpoint::kToken, true, token, ip, response);
}

bool CCloudCenterImpl::log_in(const Endpoint& endpoint, bool with_pcname, std::string& token,
                              std::string& ip, std::string& response) {
  if (machine_id_.empty()) return false;
  std::string mac, address, os, version, package, pcname;
  unsigned int type = 0, os_type = 0;
  get_pc_info(mac, address, os, version, package, type, os_type, pcname);

  CRequestDocument document;
  document.set("username", kServerUser);
  document.set("password", kServerPassword);
  document.set("newMachineId", machine_id_);
  document.set("type", std::to_string(type));
  document.set("mac", mac);
  document.set("ip", address);
  document.set("operatingSystem", os);
  document.set("osType", std::to_string(os_type));
  document.set("softwareVersion", version);
  document.set("packageNum", package);
  if (with_pcname) document.set("pcname", pcname);

  CCenterReply reply = post(endpoint, encoded_json_body(document));
  // With nothing sent, this logs response exactly as the caller passed it, leaves every output
  // untouched, and returns false.
  if (reply.outcome == CCenterReply::kNotSent) {
    log_.write_log("send_k:%s", response.c_str());
    return false;
  }
  response = reply.text;
  bool ok = false;
  if (reply.outcome == CCenterReply::kTransportFailure) {
    // A transport failure clears response, so the caller gets no text and only the curl code is
    // logged.
    response.clear();
    log_.write_log("send_k请求失败:%d", reply.transport_error);
  } else if (reply.outcome == CCenterReply::kNotJson) {
    log_.write_log("send_k解析数据失败:%s", response.c_str());
  } else if (reply.errorcode != 0 && reply.errorcode != kLoginCodeAccepted) {
    response = reply.errormeg;
  } else {
    token = reply.access_token;
    ip = reply.ip;
    response = reply.errormeg;
    ok = true;
  }
  // Every outcome except kNotSent ends up here, logging the final response.
  log_.write_log("send_k:%s", response.c_str());
  return ok;
}

bool CCloudCenterImpl::single_request(const Endpoint& endpoint, const std::string& body,
                                      std::string& response, CCenterReply& reply) {
  // reply is an out-parameter so callers can inspect the outcome, for example to log only answered
  // requests.
  reply = post(endpoint, body);
  if (reply.outcome == CCenterReply::kNotSent) return false;
  // A kNotJson reply still returns the converted text; only a transport failure empties it.
  response = reply.outcome == CCenterReply::kTransportFailure ? std::string() : reply.text;
  return answered_with(reply, 0);
}

bool CCloudCenterImpl::verification_token(const std::string& token, std::string& response) {
  if (machine_id_.empty()) return false;
  CRequestDocument document;
  document.set("newMachineId", machine_id_);
  document.set("token", token);
  CCenterReply reply;
  bool ok = single_request(endpoint::kValidateToken, encoded_json_body(document), response, reply);
  // Logged only for kAnswered, so transport failures and non-JSON replies leave no line here.
  if (reply.outcome == CCenterReply::kAnswered)
    log_.write_log("verification_token:%s", response.c_str());
  return ok;
}

bool CCloudCenterImpl::upload_score_to_cloud_center(const unsigned int& score,
                                                    std::string& response) {
  if (machine_id_.empty()) return false;
  CRequestDocument document;
  document.set("newMachineId", machine_id_);
  document.set("score", std::to_string(score));
  // The time is the local clock when the request is built, not when the center receives it.
  document.set("inspectionTime", inspection_time());
  CCenterReply reply;
  bool ok = single_request(endpoint::kScoreInsert, encoded_json_body(document), response, reply);
  log_.write_log("score:%s", response.c_str());
  return ok;
}

bool CCloudCenterImpl::bind_user_machineId(const std::string& user, const std::string& password,
                                           const std::string& machine_id, std::string& response) {
  // Unlike the other operations, this sends the caller's machine_id, needs no stored id, and
  // writes no log line.
  CRequestDocument document;
  document.set("username", user);
  document.set("password", password);
  document.set("newMachineId", machine_id);
  CCenterReply reply;
  return single_request(endpoint::kUserMachineBind, encoded_json_body(document), response, reply);
}

bool CCloudCenterImpl::send_local_domains(const std::string& domain, std::string& response) {
  if (machine_id_.empty()) return false;
  CRequestDocument document;
  document.set("newMachineId", machine_id_);
  document.set("domain", domain);
  CCenterReply reply;
  bool ok = single_request(endpoint::kSendWebsite, encoded_json_body(document), response, reply);
  log_.write_log("send_d:%s", response.c_str());
  return ok;
}

bool CCloudCenterImpl::upload_info_to_cloud_center(int type, const char* entity) {
  // Returns false without sending when there is no machine id, when config switched log uploads
  // off, or when entity is null or empty.
  if (machine_id_.empty() || !upload_log_ || entity == nullptr || *entity == '\0') return false;
  // type indexes kLogEndpoints: 0 kernel, 1 web, 2 login, 3 monitor. Any value outside 0 to 3 is
  // refused before sending.
  if (type < 0 || type >= static_cast<int>(sizeof kLogEndpoints / sizeof kLogEndpoints[0]))
    return false;
  CCenterReply reply = post(*kLogEndpoints[type], entity_envelope_body(machine_id_, entity));
  if (reply.outcome == CCenterReply::kNotSent) return false;
  if (reply.outcome == CCenterReply::kTransportFailure) {
    log_.write_log("send_l:%d,提交失败[%d]", type, reply.transport_error);
    return false;
  }
  // A non-JSON reply returns false without a log line; an answered reply logs its text and
  // succeeds only with errorcode 0.
  if (reply.outcome == CCenterReply::kNotJson) return false;
  log_.write_log("send_l:%d,%s", type, reply.text.c_str());
  return reply.errorcode == 0;
}

bool CCloudCenterImpl::upload_file_to_cloud_center(const std::string& path) {
  // This bypasses post() in order to use upload_file, so it calls note_transport_failure itself.
  CCenterReply reply = CCenterClient(center_, ca_file_).upload_file(path);
  note_transport_failure(reply);
  // The upload needs errorcode present as a JSON number. An answered reply without it is false,
  // whereas the form requests read a missing errorcode as 0.
  if (reply.outcome != CCenterReply::kAnswered || !reply.has_errorcode) return false;
  if (reply.errorcode == 0) return true;
  log_.write_log("upload file to cloud center :%s", reply.errormeg.c_str());
  return false;
}
