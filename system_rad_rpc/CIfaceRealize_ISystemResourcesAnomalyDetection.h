// The RPC realization of ISystemResourcesAnomalyDetection: the interface's
// description, its 18 methods, and the cf_/ret_ stubs around the
// implementation it owns. Exported by the plug-in as
// rpc_ireal_ISystemResourcesAnomalyDetection.
#ifndef SYSTEM_RAD_RPC_CIFACEREALIZE_ISYSTEMRESOURCESANOMALYDETECTION_H_
#define SYSTEM_RAD_RPC_CIFACEREALIZE_ISYSTEMRESOURCESANOMALYDETECTION_H_

#include "frame/realize.h"
#include "system_rad_rpc/ISystemResourcesAnomalyDetection.h"

namespace rpc {

class CIfaceRealize_ISystemResourcesAnomalyDetection
    : public CIfaceRealize<CIfaceRealize_ISystemResourcesAnomalyDetection,
                           ISystemResourcesAnomalyDetection> {
 public:
  static const IfaceInfo kIface;
  static MethodTable<CIfaceRealize_ISystemResourcesAnomalyDetection> methods();

  // The implementation, for tests that set its seams before init().
  ISystemResourcesAnomalyDetection& implementation() { return impl; }

  RPC_STUBS(set_system_monitor_power)
  RPC_STUBS(get_system_monitor_power)
  RPC_STUBS(get_cpu_conf_info)
  RPC_STUBS(get_mem_conf_info)
  RPC_STUBS(get_disk_conf_info)
  RPC_STUBS(get_net_conf_info)
  RPC_STUBS(set_cpu_conf_info)
  RPC_STUBS(set_mem_conf_info)
  RPC_STUBS(set_disk_conf_info)
  RPC_STUBS(set_net_conf_info)
  RPC_STUBS(get_cur_cpu_state)
  RPC_STUBS(get_cur_mem_state)
  RPC_STUBS(get_cur_net_state)
  RPC_STUBS(get_cur_disk_state)
  RPC_STUBS(get_history_cpu_info)
  RPC_STUBS(get_history_mem_info)
  RPC_STUBS(get_history_net_info)
  RPC_STUBS(get_history_disk_info)
};

}  // namespace rpc

#endif  // SYSTEM_RAD_RPC_CIFACEREALIZE_ISYSTEMRESOURCESANOMALYDETECTION_H_
