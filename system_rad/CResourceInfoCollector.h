// Feeds the monitoring data service: four threads, one per resource (CPU,
// memory, network, disks), each sampling its resource three times, a pause
// apart, and posting the batch tagged with the machine id. What is gathered
// is switched by CSystemResourceReserveSetting; the machine id comes from
// "obj.m.cloud.center".
//
// The service's address is read from the agent's config.xml at start; while
// it is empty nothing is sampled for it or sent.
//
// Thread safety: start and stop are called by the owner's thread, never by
// a worker (stop joins them). Workers share only read-only fields and the
// pause.
#ifndef SYSTEM_RAD_CRESOURCEINFOCOLLECTOR_H_
#define SYSTEM_RAD_CRESOURCEINFOCOLLECTOR_H_

#include <ace/Task.h>

#include <atomic>
#include <functional>
#include <string>

#include "cloud_center/IObj_CloudCenter.h"
#include "system_rad/CSystemResourceReserveSetting.h"
#include "utility/ConditionSleep.h"

class CResourceInfoCollector : public ACE_Task<ACE_MT_SYNCH> {
 public:
  // Seconds between two samples of a batch, and between two looks at a
  // switch that is off.
  static constexpr long kPauseSeconds = 180;
  // Samples per batch.
  static constexpr int kBatchSamples = 3;

  // How a worker waits one pause on `pause`: returns as
  // ConditionSleep::sleep does (0 woken, -1 time out or stopped).
  using WaitFn = std::function<int(utility::ConditionSleep& pause, long seconds)>;

  CResourceInfoCollector();
  ~CResourceInfoCollector() override;
  CResourceInfoCollector(const CResourceInfoCollector&) = delete;
  CResourceInfoCollector& operator=(const CResourceInfoCollector&) = delete;

  // Takes the machine id, fills the reserve settings with `power` (the
  // agent-wide switch) and starts the four workers. False, with nothing
  // running, when the cloud-center object or the machine id is missing or
  // the threads cannot be started.
  bool start(bool power);
  // Wakes and joins the workers; a transfer in progress is abandoned.
  // Safe to call when start failed or was never called.
  void stop();
  int svc() override;

  // The data service's host[:port], without a scheme.
  static std::string m_server_addr;

  // Tests only, before start: replaces the wait of every pause.
  void set_wait_for_tests(WaitFn wait) { wait_ = std::move(wait); }

 private:
  // Serves one resource (its message type) until a stop.
  void serve(int type);
  bool switch_on(int type);
  bool stop_requested() const;
  // One pause; false when a stop was requested.
  bool pause();

  std::atomic<bool> stopping_{false};
  IObj_CloudCenter* cloud_center_ = nullptr;
  std::string machine_id_;
  CSystemResourceReserveSetting* settings_ = nullptr;
  utility::ConditionSleep pause_;
  WaitFn wait_;
};

#endif  // SYSTEM_RAD_CRESOURCEINFOCOLLECTOR_H_
