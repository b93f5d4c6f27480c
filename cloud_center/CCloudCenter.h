// The facade published as "obj.m.cloud.center": forwards every operation to
// the implementation it was made over, which it does not own. Clones share
// that implementation; release() deletes only the facade.
#ifndef CLOUD_CENTER_CCLOUDCENTER_H_
#define CLOUD_CENTER_CCLOUDCENTER_H_

#include "cloud_center/CCloudCenterImpl.h"
#include "cloud_center/IObj_CloudCenter.h"

class CCloudCenter : public IObj_CloudCenter {
 public:
  explicit CCloudCenter(CCloudCenterImpl* impl) : impl_(impl) {}

  int version() const override { return 0; }
  fwbase::IGlobalEnv::IObject* clone() const override;
  void release() override { delete this; }

  bool get_machineId(std::string& id) override;
  bool bind_user_machineId(const std::string& user, const std::string& password,
                           const std::string& machine_id, std::string& response) override;
  bool send_statistical(std::string& response, bool flag) override;
  bool send_local_domains(const std::string& domain, std::string& response) override;
  bool upload_info_to_cloud_center(int type, const char* entity) override;
  bool login_to_cloud_center(std::string& token, std::string& ip, std::string& response) override;
  bool upload_file_to_cloud_center(const std::string& path) override;
  bool verification_token(const std::string& token, std::string& response) override;
  bool upload_score_to_cloud_center(const unsigned int& score, std::string& response) override;

 private:
  CCloudCenterImpl* impl_;  // not owned
};

#endif  // CLOUD_CENTER_CCLOUDCENTER_H_
