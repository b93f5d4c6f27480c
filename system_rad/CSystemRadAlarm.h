// Alarms of the resource monitor, dispatched by the channels their method
// names. No channel is wired to anything in this agent: the mail, short
// message and alarm box operations do nothing.
#ifndef SYSTEM_RAD_CSYSTEMRADALARM_H_
#define SYSTEM_RAD_CSYSTEMRADALARM_H_

#include <cstdint>
#include <functional>
#include <string>

class CSystemRadAlarm {
 public:
  struct SystemRadAlarm {
    std::uint32_t reserved = 0;      // not used
    std::uint32_t alarm_method = 0;  // bits: 1 mail, 2 short message, 4 alarm box
    std::string subject;             // empty in every alarm the engine raises
    std::string text;                // empty in every alarm the engine raises
  };

  // Bit 1 send_alarm_mail, bit 2 send_alarm_sms, bit 4 send_alarm_box, in
  // this order, each bit on its own.
  static void send_alarm(const SystemRadAlarm& alarm);
  static void send_alarm_mail(const SystemRadAlarm& alarm);
  static void send_alarm_sms(const SystemRadAlarm& alarm);
  static void send_alarm_box(const SystemRadAlarm& alarm);

  // Tests only: called with every alarm send_alarm receives, before the
  // channels. Set while no engine runs.
  static std::function<void(const SystemRadAlarm&)>& observer_for_tests();
};

#endif  // SYSTEM_RAD_CSYSTEMRADALARM_H_
