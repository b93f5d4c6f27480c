// Which resources the resource info collector gathers: an agent-wide main
// switch, one switch each for CPU, memory, network I/O and disks, and one
// per configured disk device. Filled from the monitoring settings when the
// collector starts and kept up to date by the RPC interface; memory only.
//
// Thread safety: every operation but init and the fast path of get_instance
// takes m_mutex, shared to read and exclusive to write. The settings'
// own lock is never taken inside this one.
#ifndef SYSTEM_RAD_CSYSTEMRESOURCERESERVESETTING_H_
#define SYSTEM_RAD_CSYSTEMRESOURCERESERVESETTING_H_

#include <ace/RW_Thread_Mutex.h>

#include <atomic>
#include <map>
#include <set>
#include <string>

struct SysResSettingInfo {
  bool main_power = false;
  bool cpu_power = false;
  bool mem_power = false;
  bool netio_power = false;
  bool disk_power = false;
};

class CSystemResourceReserveSetting {
 public:
  // The instance, created on the first call and never destroyed.
  static CSystemResourceReserveSetting* get_instance();

  // Fills every switch from the settings; `main` is the agent-wide switch.
  bool init(bool main);
  // Refills disk_items from the settings; true when a device is on.
  bool get_sys_disk_info();

  bool is_cpu_reserve_power_on();
  bool is_mem_reserve_power_on();
  bool is_netio_reserve_power_on();
  bool is_disk_reserve_power_on();
  bool cpu_reserve_power_status();
  bool mem_reserve_power_status();
  bool netio_reserve_power_status();
  bool disk_reserve_power_status();
  bool is_main_power_on();

  void set_cpu_reserve_power(bool on);
  void set_mem_reserve_power(bool on);
  void set_netio_reserve_power(bool on);
  void set_disk_reserve_power(bool on);
  void set_main_power(bool on);
  void set_main_power_on(bool on);
  void set_system_resource_setting(const SysResSettingInfo& info);

  void get_disk_power_on_items(std::set<std::string>& ids);
  void set_disk_item_power_setting(const std::map<std::string, bool>& items);
  // Sets the switch of a known device; returns how many devices are on.
  int update_disk_power_item_setting(const std::string& id, bool on);
  void set_disk_info_reserve_item_power(const std::string& id, bool on);

 private:
  CSystemResourceReserveSetting() = default;

  bool main_power_ = false;
  bool cpu_power_ = false;
  bool mem_power_ = false;
  bool netio_power_ = false;
  bool disk_power_ = false;
  std::map<std::string, bool> disk_items_;

  static ACE_RW_Thread_Mutex m_mutex;
  static std::atomic<CSystemResourceReserveSetting*> m_instance;
};

#endif  // SYSTEM_RAD_CSYSTEMRESOURCERESERVESETTING_H_
