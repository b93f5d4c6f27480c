// The switches of the resource info collector that the interface keeps in
// step with the settings it writes. Production forwards to
// CSystemResourceReserveSetting; tests hand in a recorder.
#ifndef SYSTEM_RAD_RPC_RESERVESWITCHES_H_
#define SYSTEM_RAD_RPC_RESERVESWITCHES_H_

#include <string>

namespace rpc {

class ReserveSwitches {
 public:
  virtual ~ReserveSwitches() = default;
  virtual void set_main_power(bool on) = 0;
  virtual void set_cpu_power(bool on) = 0;
  virtual void set_mem_power(bool on) = 0;
  virtual void set_netio_power(bool on) = 0;
  virtual void set_disk_item_power(const std::string& id, bool on) = 0;
};

// The process-wide reserve settings (CSystemResourceReserveSetting).
ReserveSwitches& reserve_setting_switches();

}  // namespace rpc

#endif  // SYSTEM_RAD_RPC_RESERVESWITCHES_H_
