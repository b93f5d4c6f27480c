#include "system_rad/CResourceInfoCollector.h"

#include <ace/Guard_T.h>
#include <ace/OS_NS_sys_time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "frame/fwbase.h"
#include "system_rad/CCpuRAD.h"
#include "system_rad/CDiskRAD.h"
#include "system_rad/CMemRAD.h"
#include "system_rad/CNetRAD.h"
#include "system_rad/CSendData.h"
#include "system_rad/rad_agent_config.h"

std::string CResourceInfoCollector::m_server_addr;

namespace {

const int kThreads = 4;
const long kQueueWaitSeconds = 5;
const char kNoServiceText[] =
    "未设置监控数据服务地址(monitor_data_service)，不采集也不发送资源信息";

// The resource a worker serves, selected by the type of its message.
enum Resource : ACE_Message_Block::ACE_Message_Type {
  kCpu = ACE_Message_Block::MB_USER + 1,
  kMem = ACE_Message_Block::MB_USER + 2,
  kNet = ACE_Message_Block::MB_USER + 3,
  kDisk = ACE_Message_Block::MB_USER + 4,
};
const Resource kResources[] = {kCpu, kMem, kNet, kDisk};

bool is_resource(ACE_Message_Block::ACE_Message_Type type) { return type >= kCpu && type <= kDisk; }

const char* ds_name(Resource resource) {
  switch (resource) {
    case kCpu:
      return "cpu";
    case kMem:
      return "mem";
    case kNet:
      return "netio";
    case kDisk:
      return "disk";
  }
  return "";
}

// Rounded to two decimals, halves up (the epsilon absorbs binary error).
double round2(double x) {
  const double epsilon = x >= 0 ? 1e-7 : -1e-7;
  return std::floor(x * 100 + 0.5 + epsilon) / 100;
}

using Series = std::map<std::string, std::vector<double>>;

void sample_cpu(Series& values) {
  int usage = CCpuRAD::instance()->get_cur_cpu_status();
  values["cpu"].push_back(usage < 0 ? 0.0 : static_cast<double>(usage));
}

// A fraction from 0 to 1, not a percentage.
void sample_mem(Series& values) {
  uint64_t total = 0;
  uint64_t free = 0;
  CMemRAD::instance()->get_cur_memory_status(total, free);
  double used = 0.0;
  if (total != 0) {
    used = round2((static_cast<double>(total) - static_cast<double>(free)) /
                  static_cast<double>(total));
  }
  values["mem"].push_back(used);
}

void sample_net(Series& values) {
  uint64_t up = 0;
  uint64_t down = 0;
  CNetRAD::instance()->get_cur_value_for_view(up, down);
  values["input"].push_back(static_cast<double>(down));
  values["output"].push_back(static_cast<double>(up));
}

// Percent used of every listed file system of an enabled device; 0 for every
// enabled device when the listing fails.
void sample_disks(const std::set<std::string>& devices, Series& values) {
  std::vector<CDiskRAD::DiskInfo> list;
  if (!CDiskRAD::instance()->get_all_disk_infos(list)) {
    for (const std::string& device : devices) values[device].push_back(0.0);
    return;
  }
  for (const CDiskRAD::DiskInfo& info : list) {
    if (devices.count(info.device) == 0) continue;
    double total = static_cast<double>(info.total);
    double used = total - static_cast<double>(info.free);
    values[info.device].push_back(total > 0 && used > 0 ? round2(used * 100 / total) : 0.0);
  }
}

void sample(int resource, const std::set<std::string>& devices, Series& values) {
  switch (resource) {
    case kCpu:
      sample_cpu(values);
      break;
    case kMem:
      sample_mem(values);
      break;
    case kNet:
      sample_net(values);
      break;
    case kDisk:
      sample_disks(devices, values);
      break;
  }
}

}  // namespace

CResourceInfoCollector::CResourceInfoCollector() = default;

CResourceInfoCollector::~CResourceInfoCollector() {
  stop();
  CSendData::set_abort_flag(nullptr);
  if (cloud_center_ != nullptr) cloud_center_->release();
}

bool CResourceInfoCollector::start(bool power) {
  stopping_ = false;
  pause_.stop_flag = false;  // a start after a stop pauses again
  m_server_addr = rad_config::data_service_address();
  if (cloud_center_ != nullptr) {
    cloud_center_->release();
    cloud_center_ = nullptr;
  }
  fwbase::IGlobalEnv* env = fwbase::IFWBase::instance()->global_env();
  if (ec::failed(env->query(kObjCloudCenter, cloud_center_)) || cloud_center_ == nullptr) {
    cloud_center_ = nullptr;
    return false;
  }
  if (!cloud_center_->get_machineId(machine_id_)) return false;
  settings_ = CSystemResourceReserveSetting::get_instance();
  if (settings_ == nullptr) return false;
  settings_->init(power);
  if (m_server_addr.empty()) {
    FW_LOG_TRACE(this, kNoServiceText);
    return true;
  }
  CSendData::set_abort_flag(&stopping_);
  msg_queue()->activate();  // deactivated by an earlier stop
  if (activate(THR_NEW_LWP | THR_JOINABLE, kThreads) == -1) return false;
  for (Resource resource : kResources) putq(new ACE_Message_Block(0, resource));
  return true;
}

void CResourceInfoCollector::stop() {
  stopping_ = true;
  {
    ACE_Guard<ACE_Thread_Mutex> guard(pause_.mutex);
    pause_.stop_flag = true;
    pause_.condition.broadcast();
  }
  msg_queue()->deactivate();
  wait();
  msg_queue()->flush();  // messages no worker took
}

int CResourceInfoCollector::svc() {
  while (!stopping_) {
    ACE_Message_Block* message = nullptr;
    ACE_Time_Value deadline = ACE_OS::gettimeofday() + ACE_Time_Value(kQueueWaitSeconds);
    if (getq(message, &deadline) == -1) {
      if (errno == ESHUTDOWN) return 0;  // the queue was deactivated by stop
      continue;
    }
    if (is_resource(message->msg_type())) serve(message->msg_type());
    message->release();
  }
  return 0;
}

bool CResourceInfoCollector::switch_on(int resource) {
  switch (resource) {
    case kCpu:
      return settings_->is_cpu_reserve_power_on();
    case kMem:
      return settings_->is_mem_reserve_power_on();
    case kNet:
      return settings_->is_netio_reserve_power_on();
    case kDisk:
      return settings_->is_disk_reserve_power_on();
  }
  return false;
}

bool CResourceInfoCollector::stop_requested() const { return pause_.stop_flag || stopping_; }

bool CResourceInfoCollector::pause() {
  if (wait_) {
    wait_(pause_, kPauseSeconds);
  } else {
    pause_.sleep(kPauseSeconds);
  }
  // Only a stop ends the loop: a wait that reports a wake-up without a
  // stop (a spurious one) counts as a pause that ran its course.
  return !stop_requested();
}

void CResourceInfoCollector::serve(int type) {
  const Resource resource = static_cast<Resource>(type);
  for (;;) {
    update_param_t batch;
    batch.id = machine_id_;
    batch.ds_name = ds_name(resource);
    if (!switch_on(resource)) {
      if (stop_requested() || !pause()) return;
      continue;  // look at the switch again
    }
    batch.time_start = static_cast<std::int32_t>(std::time(nullptr));
    std::set<std::string> devices;
    if (resource == kDisk) settings_->get_disk_power_on_items(devices);
    if (resource == kMem) {
      std::printf("mem thread startup...\n");
      std::fflush(stdout);
    }
    int samples = 0;
    do {
      sample(resource, devices, batch.values);
      // A batch cut short by a stop is dropped.
      if (stop_requested() || !pause()) return;
      ++samples;
    } while (samples < kBatchSamples && switch_on(resource));
    // Full, or cut short by its switch: sent either way. The reply is not used.
    if (!batch.values.empty()) {
      std::string response;
      CSendData::send_update_json(m_server_addr, batch, response);
    }
  }
}
