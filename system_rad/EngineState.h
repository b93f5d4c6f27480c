// The arithmetic of the engine's loops: when a sample is due, when an
// anomaly is reported, when an alarm may be raised and when old history is
// due for deletion. Pure functions over plain state, so the loops' timing is
// tested without threads or waiting.
#ifndef SYSTEM_RAD_ENGINESTATE_H_
#define SYSTEM_RAD_ENGINESTATE_H_

namespace rad_engine {

// Engine wake period, seconds; `elapsed` grows by this per wake-up.
constexpr int kWakeSeconds = 5;
// A sampling interval of 0 reads as this; an alarm interval of 0 as kDefaultAlarm.
constexpr int kDefaultSampling = 15;
constexpr int kDefaultAlarm = 300;
// A lasting disk anomaly is reported on its first judgement and then on
// every this many.
constexpr int kDiskReportEvery = 8;
// Old history is deleted at most once per this many wake-ups (one hour).
constexpr int kPurgeEveryWakes = 3600 / kWakeSeconds;
// Samples kept for the history are written once per this many wake-ups (a
// minute), all in one transaction.
constexpr int kHistoryFlushWakes = 60 / kWakeSeconds;

// CPU, memory, network and swap.
struct ResourceState {
  int elapsed = 0;          // seconds since the last sample, + kWakeSeconds per wake-up
  int anomaly_time = 0;     // seconds of anomaly since the last report
  bool first_alarm = true;  // the next report may raise an alarm at once
  int alarm_countdown = 0;  // seconds until another alarm may be raised
};

// One configured file system of the disk thread. Never reset while the
// thread runs: a device that is normal again keeps its count and countdown.
struct DiskState {
  bool first_alarm = true;
  int alarm_countdown = 0;
  int elapsed = 0;
  int anomaly_count = 0;  // anomalous judgements so far
};

// What one judged sample leads to.
struct Outcome {
  bool report = false;  // send_rad_log
  bool alarm = false;   // CSystemRadAlarm::send_alarm
};

// Adds one wake period to `elapsed`; true when a sample is due (the caller
// then judges it and calls judge, which resets `elapsed`).
bool tick(ResourceState& state, int sampling_interval);

// What follows a judged sample: an anomaly adds `elapsed` to its time and
// is reported once that reaches `duration`; a report raises an alarm when
// it is the first since the resource was normal or the countdown has run
// out, and otherwise counts the countdown down by `elapsed`. A normal
// sample starts everything afresh. The network loop allows another alarm
// only when the countdown is exactly 0 (`exact_zero`); the others when it
// is 0 or below. Resets `elapsed`.
Outcome judge(ResourceState& state, bool anomalous, int duration, int alarm_interval,
              bool exact_zero);

// Adds one wake period to a device's `elapsed`, watched or not; true when
// the device is watched and its judgement is due.
bool tick_disk(DiskState& state, bool power, int sampling_interval);

// What follows a disk judgement: an anomalous one is reported when it is
// the first or a multiple of kDiskReportEvery after it, and raises an alarm
// when it is the first or the countdown is exactly 0. Resets `elapsed`.
Outcome judge_disk(DiskState& state, bool anomalous, int alarm_interval);

// The interval with its default for 0.
int sampling_or_default(int sampling_interval);
int alarm_or_default(int alarm_interval);

// True on the wake-ups (counted from 0) on which old history is deleted:
// the first and then every kPurgeEveryWakes-th.
bool purge_due(long wake);
// True on the wake-ups (counted from 0) after which the kept samples are
// written: every kHistoryFlushWakes-th, not the first.
bool flush_due(long wake);

}  // namespace rad_engine

#endif  // SYSTEM_RAD_ENGINESTATE_H_
