// The arithmetic of one resource's engine loop: when a sample is due, when an
// anomaly is reported and when an alarm may be raised. Pure functions over
// plain state, so the loops' timing is tested without threads or waiting.
#ifndef SYSTEM_RAD_ENGINESTATE_H_
#define SYSTEM_RAD_ENGINESTATE_H_

namespace rad_engine {

// Engine wake period, seconds; `elapsed` grows by this per wake-up.
constexpr int kWakeSeconds = 5;
// A sampling interval of 0 reads as this; an alarm interval of 0 as kDefaultAlarm.
constexpr int kDefaultSampling = 15;
constexpr int kDefaultAlarm = 300;

// CPU, memory, network and swap.
struct ResourceState {
  int elapsed = 0;          // seconds since the last sample, + kWakeSeconds per wake-up
  int anomaly_time = 0;     // seconds of anomaly since the last report
  bool first_alarm = true;  // the next report may raise an alarm at once
  int alarm_countdown = 0;  // seconds until another alarm may be raised
};

// What one judged sample leads to.
struct Outcome {
  bool report = false;  // send_rad_log
  bool alarm = false;   // CSystemRadAlarm::send_alarm
};

// Adds one wake period to `elapsed`; true when a sample is due (the caller
// then judges it and calls judge, which resets `elapsed`).
bool tick(ResourceState& state, int sampling_interval);

// Steps 7 to 9 of the loop for a sample judged `anomalous`. The network
// loop allows another alarm only when the countdown is exactly 0
// (`exact_zero`); the others when it is 0 or below.
Outcome judge(ResourceState& state, bool anomalous, int duration, int alarm_interval,
              bool exact_zero);

// The interval with its default for 0.
int sampling_or_default(int sampling_interval);
int alarm_or_default(int alarm_interval);

}  // namespace rad_engine

#endif  // SYSTEM_RAD_ENGINESTATE_H_
