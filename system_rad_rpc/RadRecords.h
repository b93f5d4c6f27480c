// The record types of ISystemResourcesAnomalyDetection, fields in packing
// order. Strings are heap strings the framework takes over when the record
// is packed.
//
// 64-bit amounts of the view and history records travel with their 32-bit
// halves exchanged (see swap_words): the field's lower-addressed word holds
// the amount's high half. The console undoes it.
#ifndef SYSTEM_RAD_RPC_RADRECORDS_H_
#define SYSTEM_RAD_RPC_RADRECORDS_H_

#include <cstdint>
#include <string>

#include "frame/marshal.h"

namespace rpc {

struct CpuAlarmConfig {
  bool power = false;
  unsigned int duration = 0;
  unsigned int max_used = 0;
  unsigned int alarm_method = 0;
  unsigned int sampling_interval = 0;
  unsigned int alarm_interval = 0;
};
RPC_RECORD(CpuAlarmConfig, power, duration, max_used, alarm_method, sampling_interval,
           alarm_interval)

struct MemAlarmConfig {
  bool power = false;
  unsigned int duration = 0;
  unsigned int max_used = 0;
  unsigned int alarm_method = 0;
  unsigned int sampling_interval = 0;
  unsigned int alarm_interval = 0;
};
RPC_RECORD(MemAlarmConfig, power, duration, max_used, alarm_method, sampling_interval,
           alarm_interval)

struct NetAlarmConfig {
  bool power = false;
  unsigned int duration = 0;
  unsigned int up_threshold = 0;    // MB per second
  unsigned int down_threshold = 0;  // MB per second
  unsigned int alarm_method = 0;
  unsigned int sampling_interval = 0;
  unsigned int alarm_interval = 0;
};
RPC_RECORD(NetAlarmConfig, power, duration, up_threshold, down_threshold, alarm_method,
           sampling_interval, alarm_interval)

struct DiskAlarmConfig {
  bool power = false;
  std::string* id = nullptr;
  unsigned int threshold = 0;
  unsigned int alarm_method = 0;
  unsigned int sampling_interval = 0;
  unsigned int alarm_interval = 0;
};
RPC_RECORD(DiskAlarmConfig, power, id, threshold, alarm_method, sampling_interval, alarm_interval)

struct MemViewDataInfo {
  unsigned long long total = 0;  // bytes, halves exchanged
  unsigned long long free = 0;
};
RPC_RECORD(MemViewDataInfo, total, free)

struct NetViewDataInfo {
  unsigned long long up = 0;  // bytes per second, halves exchanged
  unsigned long long down = 0;
};
RPC_RECORD(NetViewDataInfo, up, down)

struct DiskViewDataInfo {
  std::string* device = nullptr;
  std::string* mount_point = nullptr;
  std::string* fs_type = nullptr;
  unsigned long long total = 0;  // bytes, halves exchanged
  unsigned long long free = 0;
};
RPC_RECORD(DiskViewDataInfo, device, mount_point, fs_type, total, free)

struct CpuHistoryDataInfo {
  std::string* timestamp = nullptr;
  unsigned int usage = 0;
};
RPC_RECORD(CpuHistoryDataInfo, timestamp, usage)

struct MemHistoryDataInfo {
  std::string* timestamp = nullptr;
  unsigned long long total = 0;  // halves exchanged
  unsigned long long free = 0;
};
RPC_RECORD(MemHistoryDataInfo, timestamp, total, free)

struct NetHistoryDataInfo {
  std::string* timestamp = nullptr;
  unsigned long long up = 0;  // halves exchanged
  unsigned long long down = 0;
};
RPC_RECORD(NetHistoryDataInfo, timestamp, up, down)

struct DiskHistoryDataInfo {
  std::string* timestamp = nullptr;
  std::string* device = nullptr;
  unsigned long long total = 0;  // halves exchanged
  unsigned long long free = 0;
};
RPC_RECORD(DiskHistoryDataInfo, timestamp, device, total, free)

// An amount with its 32-bit halves exchanged: 5 gives 5 * 2^32, 2^32 gives
// 1. Its own inverse.
inline unsigned long long swap_words(unsigned long long amount) {
  return (amount << 32) | (amount >> 32);
}

}  // namespace rpc

#endif  // SYSTEM_RAD_RPC_RADRECORDS_H_
