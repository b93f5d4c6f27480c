// The cloud-center object every component of the agent talks to the cloud
// management center through, published as "obj.m.cloud.center" by the
// cloud-center plug-in. Query it from the global environment and release()
// the clone you get.
//
// Callers in other deliverables call through the table of virtual
// operations, so the declaration order below is part of the contract:
// never reorder, insert or remove an operation.
//
// Every operation may be called from several threads at once. Texts are GBK;
// `response` receives the center's reply text.
#ifndef CLOUD_CENTER_IOBJ_CLOUDCENTER_H_
#define CLOUD_CENTER_IOBJ_CLOUDCENTER_H_

#include <string>

#include "frame/fwbase.h"

const char* const kObjCloudCenter = "obj.m.cloud.center";

class IObj_CloudCenter : public fwbase::IGlobalEnv::IObject {
 public:
  ~IObj_CloudCenter() override {}

  // The machine id; false (and `id` empty) when it could not be obtained.
  // Sends nothing.
  virtual bool get_machineId(std::string& id) = 0;
  // Binds `machine_id` to a user of the center.
  virtual bool bind_user_machineId(const std::string& user, const std::string& password,
                                   const std::string& machine_id, std::string& response) = 0;
  // A log-in to "/server/token"; only the reply text is kept. The flag has
  // no effect.
  virtual bool send_statistical(std::string& response, bool flag) = 0;
  virtual bool send_local_domains(const std::string& domain, std::string& response) = 0;
  // Log upload: type 0 kernel, 1 web, 2 login, 3 monitor; `entity` is a
  // JSON value. Only while uploads are switched on in config.xml.
  virtual bool upload_info_to_cloud_center(int type, const char* entity) = 0;
  // Logs the server in: the session token and the address the center sees.
  virtual bool login_to_cloud_center(std::string& token, std::string& ip,
                                     std::string& response) = 0;
  virtual bool upload_file_to_cloud_center(const std::string& path) = 0;
  virtual bool verification_token(const std::string& token, std::string& response) = 0;
  virtual bool upload_score_to_cloud_center(const unsigned int& score, std::string& response) = 0;
};

#endif  // CLOUD_CENTER_IOBJ_CLOUDCENTER_H_
