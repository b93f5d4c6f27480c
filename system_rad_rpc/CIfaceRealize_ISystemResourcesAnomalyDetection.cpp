/*
 * Defines the interface's identity (a name, an identifier string and a description) and its method
 * table. The table has eighteen entries, each tying a method name to its stubs along with a
 * description.
 */
#include "system_rad_rpc/CIfaceRealize_ISystemResourcesAnomalyDetection.h"

namespace rpc {

const IfaceInfo CIfaceRealize_ISystemResourcesAnomalyDetection::kIface = {
    "ISystemResourcesAnomalyDetection", "9d6691bf-b2f1-44a3-9b22-35234adc3e7a",
    "系统资源异常监控模块"};

MethodTable<CIfaceRealize_ISystemResourcesAnomalyDetection>
CIfaceRealize_ISystemResourcesAnomalyDetection::methods() {
  typedef CIfaceRealize_ISystemResourcesAnomalyDetection R;
  // A function-local static array is built once, so the table returned by value keeps pointing at
  // storage that lives for the whole program. The count comes from the array's size, so adding an
  // entry needs no other change.
  static const MethodEntry<R> kMethods[] = {
      RPC_METHOD(R, set_system_monitor_power, "设置系统资源监控开关"),
      RPC_METHOD(R, get_system_monitor_power, "获取系统资源监控开关"),
      RPC_METHOD(R, get_cpu_conf_info, "查询CPU报警配置信息"),
      RPC_METHOD(R, get_mem_conf_info, "查询内存报警配置信息"),
      RPC_METHOD(R, get_disk_conf_info, "查询磁盘报警配置信息"),
      RPC_METHOD(R, get_net_conf_info, "查询网络报警配置信息"),
      RPC_METHOD(R, set_cpu_conf_info, "设置CPU报警配置信息"),
      RPC_METHOD(R, set_mem_conf_info, "设置内存报警配置信息"),
      RPC_METHOD(R, set_disk_conf_info, "设置磁盘报警配置信息"),
      RPC_METHOD(R, set_net_conf_info, "设置网络报警配置信息"),
      RPC_METHOD(R, get_cur_cpu_state, "获取当前cpu使用率"),
      RPC_METHOD(R, get_cur_mem_state, "获取当前内存使用率"),
      RPC_METHOD(R, get_cur_net_state, "获取当前网络流量"),
      RPC_METHOD(R, get_cur_disk_state, "获取当前磁盘使用状态"),
      RPC_METHOD(R, get_history_cpu_info, "获取cpu历史数据"),
      RPC_METHOD(R, get_history_mem_info, "获取内存历史数据"),
      RPC_METHOD(R, get_history_net_info, "获取网络历史数据"),
      RPC_METHOD(R, get_history_disk_info, "获取磁盘历史数据"),
  };
  return MethodTable<R>{kMethods, sizeof kMethods / sizeof kMethods[0]};
}

}  // namespace rpc
