/*
 * Forwards each IObj_CloudCenter call unchanged to the shared CCloudCenterImpl and returns its
 * result; the facade adds no state and no checks of its own.
 */
#include "cloud_center/CCloudCenter.h"

#include <new>

// Makes a new facade over the same impl, so the original and all clones share one impl and its
// settings. It returns null instead of throwing when allocation fails, and the caller frees a
// clone with release().
fwbase::IGlobalEnv::IObject* CCloudCenter::clone() const {
  return new (std::nothrow) CCloudCenter(impl_);
}

bool CCloudCenter::get_machineId(std::string& id) { return impl_->get_machineId(id); }

bool CCloudCenter::bind_user_machineId(const std::string& user, const std::string& password,
                                       const std::string& machine_id, std::string& response) {
  return impl_->bind_user_machineId(user, password, machine_id, response);
}

// flag is passed on, but the impl ignores it.
bool CCloudCenter::send_statistical(std::string& response, bool flag) {
  return impl_->send_statistical(response, flag);
}

bool CCloudCenter::send_local_domains(const std::string& domain, std::string& response) {
  return impl_->send_local_domains(domain, response);
}

bool CCloudCenter::upload_info_to_cloud_center(int type, const char* entity) {
  return impl_->upload_info_to_cloud_center(type, entity);
}

bool CCloudCenter::login_to_cloud_center(std::string& token, std::string& ip,
                                         std::string& response) {
  return impl_->login_to_cloud_center(token, ip, response);
}

bool CCloudCenter::upload_file_to_cloud_center(const std::string& path) {
  return impl_->upload_file_to_cloud_center(path);
}

bool CCloudCenter::verification_token(const std::string& token, std::string& response) {
  return impl_->verification_token(token, response);
}

bool CCloudCenter::upload_score_to_cloud_center(const unsigned int& score, std::string& response) {
  return impl_->upload_score_to_cloud_center(score, response);
}
