/*
 * Registers the cloud-center object in the framework's global environment under kObjCloudCenter.
 * init creates and initialises a CCloudCenterImpl owned by this registrar, registers a facade over
 * it, and traces entry and exit when tracing is enabled. release unregisters the object and then
 * frees the impl. Run-log texts come from FormatStr and are freed with std::free.
 */
#include "cloud_center/CObjRegCloudCenter.h"

#include <cstdlib>
#include <new>
#include <string>

#include "cloud_center/CCloudCenter.h"
#include "cloud_center/IObj_CloudCenter.h"
#include "utility/CUnixHelper.h"

namespace {

// The location texts name the registrar as its callers' run logs have
// always shown it.
const char kInitSignature[] = "virtual ec::EC CObjRegCloudCenter::init(void*)";
const char kSourceName[] = "cloud_center_reg";
const int kTraceLine = 39;
const int kFailureLine = 76;

// The caller frees the result with std::free; the address is printed through an unsigned cast, so
// only its low bits appear.
char* trace_location(const void* self) {
  return fwbase::IRunLog::FormatStr("this(0x%x) %s %s %d CT:%s %s",
                                    static_cast<unsigned>(reinterpret_cast<std::size_t>(self)),
                                    kInitSignature, kSourceName, kTraceLine, __DATE__, __TIME__);
}

void trace(const char* text, const char* location) {
  if ((fwbase::IRunLog::ms_type_sign & fwbase::IRunLog::kTrace) && location != nullptr)
    fwbase::IFWBase::instance()->run_log()->write(fwbase::IRunLog::kTrace, text, location);
}

void log_registration_failure(const void* self, ec::EC code) {
  // Nothing is formatted unless failure logging is enabled.
  if (!(fwbase::IRunLog::ms_type_sign & fwbase::IRunLog::kFailure)) return;
  char* text = fwbase::IRunLog::FormatStr("将云中心通信接口注册到全局环境中失败 , rt[0x%x]", code);
  char* location = fwbase::IRunLog::FormatStr(
      "this(0x%x) %s %s(%d) CT:%s %s", static_cast<unsigned>(reinterpret_cast<std::size_t>(self)),
      kInitSignature, kSourceName, kFailureLine, __DATE__, __TIME__);
  // Either FormatStr result may be null; both are still passed to std::free, which accepts null.
  if (text != nullptr && location != nullptr)
    fwbase::IFWBase::instance()->run_log()->write(fwbase::IRunLog::kFailure, text, location);
  std::free(text);
  std::free(location);
}

}  // namespace

// Deletes impl_ without calling impl_->release(), whereas release() both ends the transfer library
// and deletes the impl.
CObjRegCloudCenter::~CObjRegCloudCenter() { delete impl_; }

ec::EC CObjRegCloudCenter::init(void*) {
  // location is built only when tracing is on; trace() skips a null location.
  char* location =
      (fwbase::IRunLog::ms_type_sign & fwbase::IRunLog::kTrace) ? trace_location(this) : nullptr;
  trace("Call: ", location);
  // A repeated init unregisters and frees the previous impl before creating a new one.
  if (impl_ != nullptr) release();  // a second init starts afresh
  const std::string install_dir = utility::CUnixHelper::get_zelmor_path();
  // The code stays kFwNoMemory when allocating the impl fails, and that failure is logged and
  // returned.
  ec::EC code = ec::kFwNoMemory;
  impl_ = new (std::nothrow) CCloudCenterImpl();
  if (impl_ != nullptr) {
    // Registration goes ahead whatever impl_->init returns.
    impl_->init(install_dir);
    // facade is local and ends with this block; clone() makes heap facades over the same impl_.
    CCloudCenter facade(impl_);
    code = fwbase::IFWBase::instance()->global_env()->register_object(kObjCloudCenter, &facade);
  }
  if (ec::failed(code)) log_registration_failure(this, code);
  trace("Ret: ", location);
  std::free(location);
  return code;
}

void CObjRegCloudCenter::release() {
  // Unregistering comes first, so the registration is gone before impl_ is deleted; it runs even
  // when no impl exists.
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjCloudCenter);
  if (impl_ == nullptr) return;
  impl_->release();
  delete impl_;
  impl_ = nullptr;
}
