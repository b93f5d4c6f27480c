// Placeholder until the engine lands: starts nothing.
#include "system_rad/CSystemRADImpl.h"

CSystemRADImpl::CSystemRADImpl() = default;
CSystemRADImpl::~CSystemRADImpl() = default;
ec::EC CSystemRADImpl::start() { return ec::kRadOk; }
ec::EC CSystemRADImpl::stop() { return ec::kRadOk; }
int CSystemRADImpl::svc() { return 0; }
ec::EC CSystemRADImpl::send_rad_log(const std::string&, int, double, int, int) {
  return ec::kRadOk;
}
std::string CSystemRADImpl::k_log_content(const std::string&, double, int) { return ""; }
