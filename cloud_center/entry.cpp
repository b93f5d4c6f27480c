// The plug-in's only export: the registrar of the cloud-center object.
#include "cloud_center/CObjRegCloudCenter.h"
#include "frame/export.h"

extern "C" AGENT_EXPORT fwbase::IMM::IBase* cloud_center_reg() {
  static CObjRegCloudCenter registrar;
  return &registrar;
}
