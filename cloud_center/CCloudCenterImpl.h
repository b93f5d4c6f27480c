// The cloud-center object's work: every facade operation but get_machineId
// is one request to the cloud center. Holds what init read (machine id,
// center address, upload switch) and the object's own file log.
//
// Thread safety: the fields are written by init only and read afterwards,
// so operations may run on several threads at once (each request has its
// own transfer handle); the file log serialises its own writes. init and
// release must not overlap any operation.
#ifndef CLOUD_CENTER_CCLOUDCENTERIMPL_H_
#define CLOUD_CENTER_CCLOUDCENTERIMPL_H_

#include <atomic>
#include <string>

#include "cloud_center/CCenterClient.h"
#include "cloud_center/CCenterReply.h"
#include "utility/CDiyLog.h"

class CCloudCenterImpl {
 public:
  CCloudCenterImpl();
  CCloudCenterImpl(const CCloudCenterImpl&) = delete;
  CCloudCenterImpl& operator=(const CCloudCenterImpl&) = delete;

  // Opens "./runlog/cloud_center.log", gets (or creates) the machine id,
  // reads the center's settings from install_dir + "/config.xml" and
  // initialises the transfer library. True when that initialisation
  // succeeded.
  bool init(const std::string& install_dir);
  // Ends the transfer library.
  void release();

  bool get_machineId(std::string& id);
  bool bind_user_machineId(const std::string& user, const std::string& password,
                           const std::string& machine_id, std::string& response);
  bool send_statistical(std::string& response, bool flag);
  bool send_local_domains(const std::string& domain, std::string& response);
  bool upload_info_to_cloud_center(int type, const char* entity);
  bool login_to_cloud_center(std::string& token, std::string& ip, std::string& response);
  bool upload_file_to_cloud_center(const std::string& path);
  bool verification_token(const std::string& token, std::string& response);
  bool upload_score_to_cloud_center(const unsigned int& score, std::string& response);

 private:
  // A server log-in to `endpoint`; "/server/token" also sends pcname.
  bool log_in(const Endpoint& endpoint, bool with_pcname, std::string& token, std::string& ip,
              std::string& response);
  // Sends `body`; the reply text goes to `response` unless nothing was
  // sent. True when the reply parsed with errorcode 0.
  bool single_request(const Endpoint& endpoint, const std::string& body, std::string& response,
                      CCenterReply& reply);
  CCenterReply post(const Endpoint& endpoint, const std::string& body);
  // With a CA file configured, the first failed certificate check is
  // logged with its reason (once: later ones would only repeat it).
  void note_transport_failure(const CCenterReply& reply);

  std::string install_dir_;
  std::string machine_id_;
  std::string center_;
  bool upload_log_;
  utility::CDiyLog log_;
  std::string ca_file_;
  std::atomic<bool> tls_failure_logged_;
  bool transfer_library_ready_;
};

#endif  // CLOUD_CENTER_CCLOUDCENTERIMPL_H_
