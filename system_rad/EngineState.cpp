/*
 * Holds the timing rules of the engine loops as plain functions. tick adds one wake period and
 * says whether a sample is due. judge and judge_disk turn a judged sample into a report and an
 * alarm decision through the shared alarm throttle, then reset elapsed.
 */
#include "system_rad/EngineState.h"

namespace rad_engine {

namespace {

// Applies the alarm throttle to a report; true when an alarm is raised.
template <class State>
bool throttle(State& state, int alarm_interval, bool exact_zero) {
  const bool run_out = exact_zero ? state.alarm_countdown == 0 : state.alarm_countdown <= 0;
  if (state.first_alarm || run_out) {
    state.first_alarm = false;
    state.alarm_countdown = alarm_interval;
    return true;
  }
  // The countdown drops by the time since the last sample. Example: with interval 300 and elapsed
  // 15, 20 reports without an alarm bring it to exactly 0, and the next report alarms.
  state.alarm_countdown -= state.elapsed;
  return false;
}

}  // namespace

bool tick(ResourceState& state, int sampling_interval) {
  state.elapsed += kWakeSeconds;
  return state.elapsed >= sampling_interval;
}

Outcome judge(ResourceState& state, bool anomalous, int duration, int alarm_interval,
              bool exact_zero) {
  Outcome outcome;
  if (anomalous) {
    state.anomaly_time += state.elapsed;
    if (state.anomaly_time >= duration) {
      outcome.report = true;
      outcome.alarm = throttle(state, alarm_interval, exact_zero);
      state.anomaly_time = 0;
    }
  } else {
    state.first_alarm = true;
    state.anomaly_time = 0;
    state.alarm_countdown = 0;
  }
  // This reset comes after throttle, which still reads elapsed.
  state.elapsed = 0;
  return outcome;
}

bool tick_disk(DiskState& state, bool power, int sampling_interval) {
  state.elapsed += kWakeSeconds;
  return power && state.elapsed >= sampling_interval;
}

Outcome judge_disk(DiskState& state, bool anomalous, int alarm_interval) {
  Outcome outcome;
  if (anomalous) {
    // The check runs before the increment, so the 1st, 9th and 17th anomalous judgements report.
    outcome.report = state.anomaly_count % kDiskReportEvery == 0;
    ++state.anomaly_count;
    outcome.alarm = throttle(state, alarm_interval, true);
  }
  state.elapsed = 0;
  return outcome;
}

int sampling_or_default(int sampling_interval) {
  return sampling_interval == 0 ? kDefaultSampling : sampling_interval;
}

int alarm_or_default(int alarm_interval) {
  return alarm_interval == 0 ? kDefaultAlarm : alarm_interval;
}

bool purge_due(long wake) { return wake % kPurgeEveryWakes == 0; }

bool flush_due(long wake) { return wake > 0 && wake % kHistoryFlushWakes == 0; }

}  // namespace rad_engine
