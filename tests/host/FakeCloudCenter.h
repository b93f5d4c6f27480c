// A stand-in cloud-center object for the host tests: get_machineId answers
// a fixed id (or none); every request fails without sending anything.
#ifndef TESTS_HOST_FAKECLOUDCENTER_H_
#define TESTS_HOST_FAKECLOUDCENTER_H_

#include <string>

#include "cloud_center/IObj_CloudCenter.h"

// Every request method returns false and leaves its out arguments untouched, so the host sees each
// cloud-center call fail. Only get_machineId depends on the constructor's arguments.
class CFakeCloudCenter : public IObj_CloudCenter {
 public:
  CFakeCloudCenter(bool has_id, const std::string& id) : has_id_(has_id), id_(id) {}
  int version() const override { return 1; }
  // clone copies both fields, and release deletes the object itself, so only objects made with
  // new, such as clones, may be released.
  IObject* clone() const override { return new CFakeCloudCenter(has_id_, id_); }
  void release() override { delete this; }
  // With has_id_ false, id is cleared and false is returned even when id_ holds text.
  // CFakeCloudCenter(true, "m1") yields "m1" and true.
  bool get_machineId(std::string& id) override {
    id = has_id_ ? id_ : std::string();
    return has_id_;
  }
  bool bind_user_machineId(const std::string&, const std::string&, const std::string&,
                           std::string&) override {
    return false;
  }
  bool send_statistical(std::string&, bool) override { return false; }
  bool send_local_domains(const std::string&, std::string&) override { return false; }
  bool upload_info_to_cloud_center(int, const char*) override { return false; }
  bool login_to_cloud_center(std::string&, std::string&, std::string&) override { return false; }
  bool upload_file_to_cloud_center(const std::string&) override { return false; }
  bool verification_token(const std::string&, std::string&) override { return false; }
  bool upload_score_to_cloud_center(const unsigned int&, std::string&) override { return false; }

 private:
  bool has_id_;
  std::string id_;
};

#endif  // TESTS_HOST_FAKECLOUDCENTER_H_
