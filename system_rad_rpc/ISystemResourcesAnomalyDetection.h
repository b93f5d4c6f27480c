// The resource monitoring interface the console drives: the monitoring
// switch, the settings of CPU, memory, network and disks, live figures and
// the stored history. It owns the monitor engine and the resource info
// collector: init starts both, release stops them.
//
// Thread safety: the methods run on the host's RPC threads, several at once
// and beside the engine; they rely on the locks of the settings, the
// monitors and the history store. Results are the ec::kRad... codes of
// system_rad/RadCodes.h.
//
// A history reply never exceeds rpc::kMaxReplySize: when the stored rows do
// not fit, the newest rows that fit are answered, in the store's order, and
// the run log says how many were left out.
#ifndef SYSTEM_RAD_RPC_ISYSTEMRESOURCESANOMALYDETECTION_H_
#define SYSTEM_RAD_RPC_ISYSTEMRESOURCESANOMALYDETECTION_H_

#include <vector>

#include "frame/host_objects.h"
#include "frame/rpc.h"
#include "system_rad/CResourceInfoCollector.h"
#include "system_rad/CSystemRADImpl.h"
#include "system_rad/RadCodes.h"
#include "system_rad_rpc/RadRecords.h"
#include "system_rad_rpc/ReserveSwitches.h"

class CSystemRadData;

namespace rpc {

class CIfaceRealize_ISystemResourcesAnomalyDetection;

class ISystemResourcesAnomalyDetection {
 public:
  ISystemResourcesAnomalyDetection() = default;
  ISystemResourcesAnomalyDetection(const ISystemResourcesAnomalyDetection&) = delete;
  ISystemResourcesAnomalyDetection& operator=(const ISystemResourcesAnomalyDetection&) = delete;

  ec::EC init(void* argument);
  void release();

  ec::EC set_system_monitor_power(ICommand* command, const bool& on);
  ec::EC get_system_monitor_power(ICommand* command, bool& on);
  ec::EC get_cpu_conf_info(ICommand* command, CpuAlarmConfig& config);
  ec::EC get_mem_conf_info(ICommand* command, MemAlarmConfig& config);
  ec::EC get_disk_conf_info(ICommand* command, std::vector<DiskAlarmConfig>& configs);
  ec::EC get_net_conf_info(ICommand* command, NetAlarmConfig& config);
  ec::EC set_cpu_conf_info(ICommand* command, const CpuAlarmConfig& config);
  ec::EC set_mem_conf_info(ICommand* command, const MemAlarmConfig& config);
  ec::EC set_disk_conf_info(ICommand* command, const DiskAlarmConfig& config);
  ec::EC set_net_conf_info(ICommand* command, const NetAlarmConfig& config);
  ec::EC get_cur_cpu_state(ICommand* command, unsigned int& usage);
  ec::EC get_cur_mem_state(ICommand* command, MemViewDataInfo& info);
  ec::EC get_cur_net_state(ICommand* command, NetViewDataInfo& info);
  ec::EC get_cur_disk_state(ICommand* command, std::vector<DiskViewDataInfo>& infos);
  ec::EC get_history_cpu_info(ICommand* command, std::vector<CpuHistoryDataInfo>& rows);
  ec::EC get_history_mem_info(ICommand* command, std::vector<MemHistoryDataInfo>& rows);
  ec::EC get_history_net_info(ICommand* command, std::vector<NetHistoryDataInfo>& rows);
  ec::EC get_history_disk_info(ICommand* command, std::vector<DiskHistoryDataInfo>& rows);

  CIfaceRealize_ISystemResourcesAnomalyDetection* realize = nullptr;

  // Tests only, before init: where the collector's switches go.
  void set_reserve_for_tests(ReserveSwitches* switches) { reserve_ = switches; }
  // The engine and the collector, for tests that replace their waits.
  CSystemRADImpl& engine_for_tests() { return engine; }
  CResourceInfoCollector& collector_for_tests() { return collector; }

 private:
  // The rows of one history table as records, cut to the newest that fit
  // into one reply.
  template <class Row, class Record>
  ec::EC history(bool (CSystemRadData::*query)(std::vector<Row>&), std::vector<Record>& records);

  CSystemRADImpl engine;
  IObj_GlobalConfig* global_config = nullptr;
  CResourceInfoCollector collector;
  ReserveSwitches* reserve_ = &reserve_setting_switches();
};

}  // namespace rpc

#endif  // SYSTEM_RAD_RPC_ISYSTEMRESOURCESANOMALYDETECTION_H_
