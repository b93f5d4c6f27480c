// The monitor engine: five threads, one per resource (CPU, memory, network,
// disk, swap). Every wake period each checks the agent-wide monitoring
// switch and its resource's settings, samples through the resource's monitor
// when its sampling interval has elapsed, and reports anomalies that lasted
// the configured time: a record to "obj.m.log.out", a warning through
// "obj.m.show.warning.window" when the alarm method asks for one, and an
// alarm to CSystemRadAlarm throttled by the alarm interval.
//
// Every sample taken is also kept in the history store (one row per
// resource and sample, local time "%d-%02d-%02d %02d:%02d:%02d" as its
// timestamp). The rows are gathered in memory and written once a minute in
// one transaction, and by stop: one commit a minute instead of one per
// sample, which is most of what an idle engine would cost. Rows older than
// the retention are deleted at most once an hour.
//
// Thread safety: start and stop are called by the owner's thread (never
// from an engine thread); each resource's state belongs to its thread.
#ifndef SYSTEM_RAD_CSYSTEMRADIMPL_H_
#define SYSTEM_RAD_CSYSTEMRADIMPL_H_

#include <ace/Task.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "frame/ec.h"
#include "frame/host_objects.h"
#include "system_rad/CSystemRadData.h"
#include "system_rad/EngineState.h"
#include "system_rad/RadCodes.h"
#include "utility/ConditionSleep.h"

class CSystemRADImpl : public ACE_Task<ACE_MT_SYNCH> {
 public:
  // One configured device of the disk thread.
  using Disk_Param = rad_engine::DiskState;

  // Message types that select the resource of a thread.
  static constexpr int kCpuMessage = 513;
  static constexpr int kMemMessage = 514;
  static constexpr int kNetMessage = 515;
  static constexpr int kDiskMessage = 516;
  static constexpr int kSwapMessage = 517;

  // How a thread waits one wake period on `sleeper`: returns as
  // ConditionSleep::sleep does (0 woken, -1 time out or stopped).
  using WaitFn = std::function<int(utility::ConditionSleep& sleeper, long seconds)>;

  CSystemRADImpl();
  ~CSystemRADImpl() override;
  CSystemRADImpl(const CSystemRADImpl&) = delete;
  CSystemRADImpl& operator=(const CSystemRADImpl&) = delete;

  // Looks up the three host objects, opens the history store and starts the
  // five threads. The look-up's failure code (logged) when an object is
  // missing, ec::kRadActivateFailed when the threads cannot be started.
  ec::EC start();
  // Wakes and joins the threads and releases the host objects that were
  // found. Safe to call when start failed or was never called.
  ec::EC stop();
  int svc() override;

  // One anomaly report: a record for "obj.m.log.out" and, with bit 4 in
  // `alarm_method`, a warning. Returns the result of write_log.
  ec::EC send_rad_log(const std::string& name, int limit, double value, int type, int alarm_method);
  // The alarm text (GBK) of a log type.
  static std::string k_log_content(const std::string& name, double value, int type);

  // Writes the samples kept so far in one transaction. Safe from any
  // thread; the interface calls it before it reads the history, so that a
  // reply holds every sample taken.
  void flush_history();

  // Tests only, before start: replaces the wait of every wake period.
  void set_wait_for_tests(WaitFn wait) { wait_ = std::move(wait); }

 private:
  // One wake period; false when the loop is to end (stopping).
  bool wait_one_period();
  // The loops of the resources; each returns when stopping.
  void cpu_loop();
  void mem_loop();
  void net_loop();
  void disk_loop();
  void swap_loop();
  // The settings of one pass, or false to skip it (switch or power off,
  // or unreadable settings).
  bool monitoring_on();
  // Reports one anomaly and raises its alarm when the outcome says so.
  void report(const rad_engine::Outcome& outcome, const std::string& name, int limit, double value,
              int type, int alarm_method);
  // An alarm with empty texts to CSystemRadAlarm.
  static void raise_alarm(int alarm_method);
  // Deletes history older than the retention (none when it is 0).
  void purge_history();
  // Keeps one sample for the history store.
  template <class Row>
  void keep(std::vector<Row> CSystemRadData::Batch::*table, Row row);

  // Releases and clears each host object that was found.
  void release_host_objects();

  std::atomic<bool> stopping_{false};
  IObj_LogOut* log_out_ = nullptr;
  IObj_GlobalConfig* global_config_ = nullptr;
  IObj_ShowWarningWindow* warning_window_ = nullptr;
  rad_engine::ResourceState cpu_;
  rad_engine::ResourceState mem_;
  rad_engine::ResourceState net_;
  utility::ConditionSleep sleeper_;
  rad_engine::ResourceState swap_;
  WaitFn wait_;
  int history_days_ = 0;           // read at start; 0 keeps everything
  std::mutex history_mutex_;       // guards history_
  CSystemRadData::Batch history_;  // samples not written yet
};

#endif  // SYSTEM_RAD_CSYSTEMRADIMPL_H_
