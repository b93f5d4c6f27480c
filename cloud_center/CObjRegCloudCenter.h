// The plug-in's registrar: init makes the implementation and publishes the
// facade as "obj.m.cloud.center"; release withdraws the name and destroys
// the implementation. One per process (cloud_center_reg).
#ifndef CLOUD_CENTER_COBJREGCLOUDCENTER_H_
#define CLOUD_CENTER_COBJREGCLOUDCENTER_H_

#include "cloud_center/CCloudCenterImpl.h"
#include "frame/fwbase.h"

class CObjRegCloudCenter : public fwbase::IMM::IBase {
 public:
  CObjRegCloudCenter() : impl_(nullptr) {}
  ~CObjRegCloudCenter() override;
  CObjRegCloudCenter(const CObjRegCloudCenter&) = delete;
  CObjRegCloudCenter& operator=(const CObjRegCloudCenter&) = delete;

  // The argument is ignored. Returns the result of the registration; the
  // implementation is kept also when that fails, so release still cleans up.
  ec::EC init(void* argument) override;
  void release() override;

 private:
  CCloudCenterImpl* impl_;  // owned; null before init and after release
};

#endif  // CLOUD_CENTER_COBJREGCLOUDCENTER_H_
