/*
 * Holds the agent's collection switches: one main switch, one each for CPU, memory, network I/O
 * and disks, and one per disk device id. init fills them from CSystemRADConfig, then setters
 * change them one at a time or all at once. Readers either combine a switch with the main one or
 * return it alone. One static reader-writer lock guards every field, and the disk helpers read the
 * configuration before they take it.
 */
#include "system_rad/CSystemResourceReserveSetting.h"

#include <ace/Guard_T.h>

#include <cstdio>
#include <vector>

#include "system_rad/CSystemRADConfig.h"

ACE_RW_Thread_Mutex CSystemResourceReserveSetting::m_mutex;
std::atomic<CSystemResourceReserveSetting*> CSystemResourceReserveSetting::m_instance{nullptr};

namespace {
using ReadGuard = ACE_Read_Guard<ACE_RW_Thread_Mutex>;
using WriteGuard = ACE_Write_Guard<ACE_RW_Thread_Mutex>;
}  // namespace

CSystemResourceReserveSetting* CSystemResourceReserveSetting::get_instance() {
  // This is the fast path, taken without the lock. The acquire load pairs with the release store
  // below, so a caller that sees the pointer also sees the finished object.
  CSystemResourceReserveSetting* instance = m_instance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  WriteGuard guard(m_mutex);
  // The pointer is loaded again under the lock because another thread may have created the
  // instance between the first check and taking the lock. The lock already orders this load, so
  // relaxed is enough.
  instance = m_instance.load(std::memory_order_relaxed);
  if (instance == nullptr) {
    instance = new CSystemResourceReserveSetting();  // lives until the process ends
    m_instance.store(instance, std::memory_order_release);
  }
  return instance;
}

bool CSystemResourceReserveSetting::init(bool main) {
  // get_sys_disk_info takes m_mutex itself, so it must run before this function's lock is taken.
  bool disk = get_sys_disk_info();
  CSystemRADConfig* config = CSystemRADConfig::instance();
  CSystemRADConfig::SystemRADConfigCpu cpu;
  CSystemRADConfig::SystemRADConfigMem mem;
  CSystemRADConfig::SystemRADConfigNet net;
  // A switch is on only when its setting is read and its power flag is set; a failed read counts
  // as off.
  bool cpu_on = config->get_cpu_config(cpu) && cpu.power;
  bool mem_on = config->get_mem_config(mem) && mem.power;
  bool net_on = config->get_net_config(net) && net.power;
  // Runs before any reader; the lock only keeps the writes ordered for
  // threads started afterwards and for concurrent setters.
  WriteGuard guard(m_mutex);
  disk_power_ = disk;
  cpu_power_ = cpu_on;
  mem_power_ = mem_on;
  netio_power_ = net_on;
  main_power_ = main;
  return true;
}

bool CSystemResourceReserveSetting::get_sys_disk_info() {
  // Read before taking m_mutex: the settings' lock is never taken inside it.
  std::vector<CSystemRADConfig::SystemRADConfigDisk> devices;
  // A failed read or an empty device list returns false and leaves disk_items_ as it was.
  if (!CSystemRADConfig::instance()->get_disk_config(devices) || devices.empty()) return false;
  bool any_on = false;
  WriteGuard guard(m_mutex);
  for (const auto& device : devices) {
    // Entries are overwritten by id and the map is not cleared first. An id missing from the list
    // keeps its old switch, and a repeated id ends with its last device's switch.
    disk_items_[device.id] = device.power;
    any_on = any_on || device.power;
  }
  return any_on;
}

bool CSystemResourceReserveSetting::is_cpu_reserve_power_on() {
  ReadGuard guard(m_mutex);
  // This is the effective state. With main off it is false even when cpu_power_ is true, while
  // cpu_reserve_power_status still returns true.
  return main_power_ && cpu_power_;
}

bool CSystemResourceReserveSetting::is_mem_reserve_power_on() {
  ReadGuard guard(m_mutex);
  return main_power_ && mem_power_;
}

bool CSystemResourceReserveSetting::is_netio_reserve_power_on() {
  ReadGuard guard(m_mutex);
  return main_power_ && netio_power_;
}

bool CSystemResourceReserveSetting::is_disk_reserve_power_on() {
  ReadGuard guard(m_mutex);
  return main_power_ && disk_power_;
}

bool CSystemResourceReserveSetting::cpu_reserve_power_status() {
  ReadGuard guard(m_mutex);
  return cpu_power_;
}

bool CSystemResourceReserveSetting::mem_reserve_power_status() {
  ReadGuard guard(m_mutex);
  return mem_power_;
}

bool CSystemResourceReserveSetting::netio_reserve_power_status() {
  ReadGuard guard(m_mutex);
  return netio_power_;
}

bool CSystemResourceReserveSetting::disk_reserve_power_status() {
  ReadGuard guard(m_mutex);
  return disk_power_;
}

bool CSystemResourceReserveSetting::is_main_power_on() {
  ReadGuard guard(m_mutex);
  return main_power_;
}

void CSystemResourceReserveSetting::set_cpu_reserve_power(bool on) {
  WriteGuard guard(m_mutex);
  cpu_power_ = on;
}

void CSystemResourceReserveSetting::set_mem_reserve_power(bool on) {
  WriteGuard guard(m_mutex);
  mem_power_ = on;
}

void CSystemResourceReserveSetting::set_netio_reserve_power(bool on) {
  WriteGuard guard(m_mutex);
  netio_power_ = on;
}

void CSystemResourceReserveSetting::set_disk_reserve_power(bool on) {
  WriteGuard guard(m_mutex);
  disk_power_ = on;
}

void CSystemResourceReserveSetting::set_main_power(bool on) {
  WriteGuard guard(m_mutex);
  main_power_ = on;
}

void CSystemResourceReserveSetting::set_main_power_on(bool on) { set_main_power(on); }

// All five switches change under one lock, so a reader never sees a mix of old and new values.
// disk_items_ is left unchanged.
void CSystemResourceReserveSetting::set_system_resource_setting(const SysResSettingInfo& info) {
  WriteGuard guard(m_mutex);
  main_power_ = info.main_power;
  cpu_power_ = info.cpu_power;
  mem_power_ = info.mem_power;
  netio_power_ = info.netio_power;
  disk_power_ = info.disk_power;
}

// Adds the ids of devices that are on to `ids` and does not clear it first.
void CSystemResourceReserveSetting::get_disk_power_on_items(std::set<std::string>& ids) {
  ReadGuard guard(m_mutex);
  for (const auto& item : disk_items_)
    if (item.second) ids.insert(item.first);
}

void CSystemResourceReserveSetting::set_disk_item_power_setting(
    const std::map<std::string, bool>& items) {
  WriteGuard guard(m_mutex);
  disk_items_ = items;
}

int CSystemResourceReserveSetting::update_disk_power_item_setting(const std::string& id, bool on) {
  bool empty;
  {
    ReadGuard guard(m_mutex);
    empty = disk_items_.empty();
  }
  // An empty map is filled from the configuration first. This happens after the read lock is
  // dropped, because get_sys_disk_info takes the write lock.
  if (empty) {
    get_sys_disk_info();
    std::printf("unluckly\n");
    std::fflush(stdout);
  }
  WriteGuard guard(m_mutex);
  auto found = disk_items_.find(id);
  if (found != disk_items_.end()) found->second = on;  // unknown ids are not added
  // Example: with {a: on, b: off}, update("b", true) returns 2. An unknown id leaves the count as
  // it was.
  int count = 0;
  for (const auto& item : disk_items_)
    if (item.second) ++count;
  return count;
}

void CSystemResourceReserveSetting::set_disk_info_reserve_item_power(const std::string& id,
                                                                     bool on) {
  // The disk switch follows the devices: turning off the last device that is on gives a count of
  // 0, which turns disk_power_ off.
  set_disk_reserve_power(update_disk_power_item_setting(id, on) > 0);
}
