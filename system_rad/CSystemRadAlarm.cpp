/*
 * Hands each alarm to the test observer, if one is set, and then calls every channel whose bit its
 * method sets.
 */
#include "system_rad/CSystemRadAlarm.h"

namespace {

const std::uint32_t kMail = 1;
const std::uint32_t kShortMessage = 2;
const std::uint32_t kAlarmBox = 4;

}  // namespace

void CSystemRadAlarm::send_alarm(const SystemRadAlarm& alarm) {
  // The observer is empty by default and is then skipped; once set, it sees every alarm, even one
  // whose method sets no channel bit (method 0).
  const std::function<void(const SystemRadAlarm&)>& observer = observer_for_tests();
  if (observer) observer(alarm);
  if (alarm.alarm_method & kMail) send_alarm_mail(alarm);
  if (alarm.alarm_method & kShortMessage) send_alarm_sms(alarm);
  if (alarm.alarm_method & kAlarmBox) send_alarm_box(alarm);
}

void CSystemRadAlarm::send_alarm_mail(const SystemRadAlarm&) {}
void CSystemRadAlarm::send_alarm_sms(const SystemRadAlarm&) {}
void CSystemRadAlarm::send_alarm_box(const SystemRadAlarm&) {}

std::function<void(const CSystemRadAlarm::SystemRadAlarm&)>& CSystemRadAlarm::observer_for_tests() {
  static std::function<void(const SystemRadAlarm&)> observer;
  return observer;
}
