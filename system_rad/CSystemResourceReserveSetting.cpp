// Placeholder until the reserve settings land.
#include "system_rad/CSystemResourceReserveSetting.h"

ACE_RW_Thread_Mutex CSystemResourceReserveSetting::m_mutex;
std::atomic<CSystemResourceReserveSetting*> CSystemResourceReserveSetting::m_instance{nullptr};

CSystemResourceReserveSetting* CSystemResourceReserveSetting::get_instance() {
  static CSystemResourceReserveSetting instance;
  return &instance;
}
void CSystemResourceReserveSetting::set_cpu_reserve_power(bool) {}
void CSystemResourceReserveSetting::set_mem_reserve_power(bool) {}
void CSystemResourceReserveSetting::set_netio_reserve_power(bool) {}
void CSystemResourceReserveSetting::set_main_power(bool) {}
void CSystemResourceReserveSetting::set_disk_info_reserve_item_power(const std::string&, bool) {}
