#include "system_rad/CSystemRADImpl.h"

#include <ace/Guard_T.h>
#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_time.h>

#include <cstdio>
#include <climits>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>

#include "system_rad/CCpuRAD.h"
#include "system_rad/CDiskRAD.h"
#include "system_rad/CMemRAD.h"
#include "system_rad/CNetRAD.h"
#include "system_rad/CSwapRAD.h"
#include "system_rad/CSystemRADConfig.h"
#include "system_rad/CSystemRadAlarm.h"
#include "system_rad/CSystemRadData.h"
#include "system_rad/IObj_LogProvide.h"
#include "system_rad/rad_agent_config.h"

namespace {

using rad_engine::Outcome;
using rad_engine::ResourceState;

const int kThreads = 5;
const int kUpload = 0;
const int kDownload = 1;
const double kBytesPerMb = 1048576.0;
const std::uint64_t kBytesPerKb = 1024;
const int kWarningBit = 4;
const int kMonitorCategory = 60;

// Log types of the records.
const int kCpuLog = 3;
const int kMemLog = 4;
const int kUploadLog = 5;
const int kDownloadLog = 6;
const int kDiskLog = 7;
const int kSwapLog = 8;

// Local time as the records and the history store write it.
std::string local_time_text(std::time_t when) {
  std::tm local = {};
  ::localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string now_text() { return local_time_text(std::time(nullptr)); }

// Truncated toward zero and held to the range of int: a network counter
// that wraps between two readings gives a speed far beyond it, and the
// conversion of such a double is undefined.
int truncated(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// The settings read for one pass with their defaults for 0.
template <class Config>
void apply_defaults(Config& config) {
  config.sampling_interval = rad_engine::sampling_or_default(config.sampling_interval);
  config.alarm_interval = rad_engine::alarm_or_default(config.alarm_interval);
}

// The usage-limited resources (CPU, memory, swap) read their settings alike.
using UsageGetter = bool (CSystemRADConfig::*)(CSystemRADConfig::SystemRADConfigCpu&);

bool usage_settings(UsageGetter getter, CSystemRADConfig::SystemRADConfigCpu& config) {
  if (!(CSystemRADConfig::instance()->*getter)(config) || !config.power) return false;
  apply_defaults(config);
  return true;
}

}  // namespace

CSystemRADImpl::CSystemRADImpl()
    : wait_([](utility::ConditionSleep& sleeper, long seconds) { return sleeper.sleep(seconds); }) {
}

CSystemRADImpl::~CSystemRADImpl() = default;

ec::EC CSystemRADImpl::start() {
  fwbase::IGlobalEnv* env = fwbase::IFWBase::instance()->global_env();
  ec::EC code = env->query(kObjLogOut, log_out_);
  if (log_out_ == nullptr) {
    FW_LOG_FAILURE(this, "从全局环境中取得日志对象失败");
    return code;
  }
  code = env->query(kObjGlobalConfig, global_config_);
  if (global_config_ == nullptr) {
    FW_LOG_FAILURE(this, "从全局环境中取得Zelmor全局配置文件设置对象失败");
    return code;
  }
  code = env->query(kObjShowWarningWindow, warning_window_);
  if (warning_window_ == nullptr) {
    FW_LOG_FAILURE(this, "从全局环境中取得发送报警窗口对象失败");
    return code;
  }
  CSystemRadData::instance()->init();
  history_days_ = rad_config::history_days();
  stopping_ = false;
  if (activate(THR_NEW_LWP | THR_JOINABLE, kThreads) == -1) return ec::kRadActivateFailed;
  for (int type : {kCpuMessage, kMemMessage, kNetMessage, kDiskMessage, kSwapMessage})
    putq(new ACE_Message_Block(0, static_cast<ACE_Message_Block::ACE_Message_Type>(type)));
  return code;
}

ec::EC CSystemRADImpl::stop() {
  stopping_ = true;
  {
    ACE_Guard<ACE_Thread_Mutex> guard(sleeper_.mutex);
    sleeper_.stop_flag = true;
    sleeper_.condition.broadcast();
  }
  msg_queue()->deactivate();
  const int waited = wait();
  flush_history();
  const bool had_log_out = log_out_ != nullptr;
  release_host_objects();
  return had_log_out ? ec::kRadOk : static_cast<ec::EC>(waited);
}

void CSystemRADImpl::release_host_objects() {
  if (global_config_ != nullptr) global_config_->release();
  global_config_ = nullptr;
  if (warning_window_ != nullptr) warning_window_->release();
  warning_window_ = nullptr;
  if (log_out_ != nullptr) log_out_->release();
  log_out_ = nullptr;
}

int CSystemRADImpl::svc() {
  while (!stopping_) {
    ACE_Message_Block* message = nullptr;
    ACE_Time_Value deadline = ACE_OS::gettimeofday() + ACE_Time_Value(rad_engine::kWakeSeconds);
    if (getq(message, &deadline) == -1) {
      if (msg_queue()->deactivated()) return 0;
      continue;
    }
    // Each thread resets only the state of the resource it runs: the others
    // belong to other threads.
    switch (message->msg_type()) {
      case kCpuMessage:
        cpu_ = ResourceState();
        cpu_loop();
        break;
      case kMemMessage:
        mem_ = ResourceState();
        mem_loop();
        break;
      case kNetMessage:
        net_ = ResourceState();
        net_loop();
        break;
      case kDiskMessage:
        disk_loop();
        break;
      case kSwapMessage:
        swap_ = ResourceState();
        swap_loop();
        break;
      default:
        break;
    }
    message->release();
  }
  return 0;
}

bool CSystemRADImpl::wait_one_period() {
  if (stopping_) return false;
  // Only a stop ends the loop: a wait that answers "woken" without one (a
  // spurious wake-up of the condition) counts as a period gone by, or the
  // resource would never be watched again.
  wait_(sleeper_, rad_engine::kWakeSeconds);
  return !sleeper_.stop_flag && !stopping_;
}

bool CSystemRADImpl::monitoring_on() { return global_config_->get_monitor_power(); }

void CSystemRADImpl::report(const Outcome& outcome, const std::string& name, int limit,
                            double value, int type, int alarm_method) {
  if (outcome.report) send_rad_log(name, limit, value, type, alarm_method);
  if (outcome.alarm) raise_alarm(alarm_method);
}

void CSystemRADImpl::raise_alarm(int alarm_method) {
  CSystemRadAlarm::SystemRadAlarm alarm;
  alarm.alarm_method = static_cast<std::uint32_t>(alarm_method);
  CSystemRadAlarm::send_alarm(alarm);
}

void CSystemRADImpl::purge_history() {
  if (history_days_ <= 0) return;
  const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(history_days_) * 86400;
  CSystemRadData::instance()->delete_older_than(local_time_text(cutoff));
}

template <class Row>
void CSystemRADImpl::keep(std::vector<Row> CSystemRadData::Batch::*table, Row row) {
  std::lock_guard<std::mutex> lock(history_mutex_);
  (history_.*table).push_back(std::move(row));
}

void CSystemRADImpl::flush_history() {
  CSystemRadData::Batch rows;
  {
    std::lock_guard<std::mutex> lock(history_mutex_);
    std::swap(rows, history_);
  }
  // A failed write is logged by the store; its rows are not kept for
  // another try, so a broken database never makes the engine grow.
  CSystemRadData::instance()->insert_batch(rows);
}

void CSystemRADImpl::cpu_loop() {
  CCpuRAD* cpu = CCpuRAD::instance();
  for (long wake = 0; wait_one_period(); ++wake) {
    if (rad_engine::purge_due(wake)) purge_history();
    if (rad_engine::flush_due(wake)) flush_history();
    CSystemRADConfig::SystemRADConfigCpu config;
    if (!monitoring_on() || !usage_settings(&CSystemRADConfig::get_cpu_config, config)) continue;
    if (!rad_engine::tick(cpu_, config.sampling_interval)) continue;
    cpu->set_phi_threshold(config.max_used);
    cpu->add_sample();
    keep(&CSystemRadData::Batch::cpu,
         CSystemRadData::SystemRadDataCpu{now_text(), cpu->get_last_value()});
    const bool anomalous = cpu->is_anomaly();
    const double value = anomalous ? cpu->get_anomaly_value() : 0;
    report(rad_engine::judge(cpu_, anomalous, config.duration, config.alarm_interval, false), "",
           config.max_used, value, kCpuLog, config.alarm_method);
  }
}

void CSystemRADImpl::mem_loop() {
  CMemRAD* mem = CMemRAD::instance();
  while (wait_one_period()) {
    CSystemRADConfig::SystemRADConfigMem config;
    if (!monitoring_on() || !usage_settings(&CSystemRADConfig::get_mem_config, config)) continue;
    if (!rad_engine::tick(mem_, config.sampling_interval)) continue;
    mem->set_phi_threshold(config.max_used);
    mem->add_sample();
    CSystemRadData::SystemRadDataMem row;
    row.timestamp = now_text();
    mem->get_last_value(row.total, row.free);
    keep(&CSystemRadData::Batch::mem, row);
    const bool anomalous = mem->is_anomaly();
    const double value = anomalous ? truncated(mem->get_anomaly_value()) : 0;
    report(rad_engine::judge(mem_, anomalous, config.duration, config.alarm_interval, false), "",
           config.max_used, value, kMemLog, config.alarm_method);
  }
}

void CSystemRADImpl::swap_loop() {
  CSwapRAD* swap = CSwapRAD::instance();
  while (wait_one_period()) {
    CSystemRADConfig::SystemRADConfigSwap config;
    if (!monitoring_on() || !usage_settings(&CSystemRADConfig::get_swap_config, config)) continue;
    if (!rad_engine::tick(swap_, config.sampling_interval)) continue;
    swap->set_phi_threshold(config.max_used);
    swap->add_sample();
    // The monitor keeps kilobytes; the store keeps bytes.
    CSystemRadData::SystemRadDataSwap row;
    row.timestamp = now_text();
    swap->get_last_value(row.total, row.free);
    row.total *= kBytesPerKb;
    row.free *= kBytesPerKb;
    keep(&CSystemRadData::Batch::swap, row);
    const bool anomalous = swap->is_anomaly();
    const double value = anomalous ? truncated(swap->get_anomaly_value()) : 0;
    report(rad_engine::judge(swap_, anomalous, config.duration, config.alarm_interval, false), "",
           config.max_used, value, kSwapLog, config.alarm_method);
  }
}

void CSystemRADImpl::net_loop() {
  CNetRAD* net = CNetRAD::instance();
  while (wait_one_period()) {
    CSystemRADConfig::SystemRADConfigNet config;
    if (!monitoring_on() || !CSystemRADConfig::instance()->get_net_config(config) || !config.power)
      continue;
    apply_defaults(config);
    if (!rad_engine::tick(net_, config.sampling_interval)) continue;
    // In floating point: a limit of 2048 MB/s and more does not fit an int
    // in bytes.
    net->set_phi_threshold(kUpload, config.up_threshold * kBytesPerMb);
    net->set_phi_threshold(kDownload, config.down_threshold * kBytesPerMb);
    net->add_sample();
    keep(&CSystemRadData::Batch::net,
         CSystemRadData::SystemRadDataNet{now_text(), net->get_last_value(kUpload),
                                          net->get_last_value(kDownload)});
    const bool up = net->is_anomaly(kUpload);
    const double up_value = up ? net->get_anomaly_value(kUpload) : 0;
    const bool down = net->is_anomaly(kDownload);
    const double down_value = down ? net->get_anomaly_value(kDownload) : 0;
    const Outcome outcome =
        rad_engine::judge(net_, up || down, config.duration, config.alarm_interval, true);
    if (outcome.report && up)
      send_rad_log("", config.up_threshold, up_value, kUploadLog, config.alarm_method);
    if (outcome.report && down)
      send_rad_log("", config.down_threshold, down_value, kDownloadLog, config.alarm_method);
    if (outcome.alarm) raise_alarm(config.alarm_method);
  }
}

void CSystemRADImpl::disk_loop() {
  CDiskRAD* disk = CDiskRAD::instance();
  std::map<std::string, Disk_Param> devices;
  while (wait_one_period()) {
    if (!monitoring_on()) continue;
    std::vector<CSystemRADConfig::SystemRADConfigDisk> list;
    if (!CSystemRADConfig::instance()->get_disk_config(list)) continue;
    bool any_on = false;
    for (CSystemRADConfig::SystemRADConfigDisk& config : list) {
      apply_defaults(config);
      any_on = any_on || config.power;
    }
    if (!any_on) continue;
    disk->create_disk_infos_cache();
    disk->add_sample();
    for (const CSystemRADConfig::SystemRADConfigDisk& config : list) {
      Disk_Param& state = devices[config.id];
      if (!rad_engine::tick_disk(state, config.power, config.sampling_interval)) continue;
      const bool anomalous = disk->is_anomaly(config.id.c_str(), config.threshold);
      const double fraction = anomalous ? disk->get_anomaly_value() : 0;
      CDiskRAD::DiskInfo info;
      if (disk->get_disk_info_to_cache(config.id, info)) {
        keep(&CSystemRadData::Batch::disk,
             CSystemRadData::SystemRadDataDisk{now_text(), info.device, info.total, info.free});
      }
      report(rad_engine::judge_disk(state, anomalous, config.alarm_interval), config.id,
             config.threshold, fraction, kDiskLog, config.alarm_method);
    }
  }
}

ec::EC CSystemRADImpl::send_rad_log(const std::string& name, int limit, double value, int type,
                                    int alarm_method) {
  const std::string text = k_log_content(name, value, type);
  int record_value = 0;
  switch (type) {
    case kCpuLog:
    case kMemLog:
    case kSwapLog:
      record_value = truncated(value);
      break;
    case kUploadLog:
    case kDownloadLog:
      record_value = truncated(value / kBytesPerMb);
      break;
    case kDiskLog:
      record_value = truncated(value * 100);
      break;
    default:
      break;
  }
  const std::time_t now = std::time(nullptr);
  const std::string time_text = local_time_text(now);
  if ((alarm_method & kWarningBit) && warning_window_ != nullptr) {
    warning_window_->show_warning(
        time_text, IObj_LogProvide::get_log_dispaly_type(kMonitorCategory, type), text);
  }
  if (log_out_ == nullptr) return ec::kFwNotFound;
  SystemRadLog log;
  log.time_text = time_text;
  log.log_type = type;
  log.limit = limit;
  log.value = record_value;
  log.content = text;
  log.report_time = now;
  return log_out_->write_log(&log);
}

std::string CSystemRADImpl::k_log_content(const std::string& name, double value, int type) {
  std::ostringstream stream;
  char mb[64];
  switch (type) {
    case kCpuLog:
      return "CPU使用率出现异常，当前使用率:" + std::to_string(truncated(value)) + "%";
    case kMemLog:
      return "内存使用率出现异常，当前使用率:" + std::to_string(truncated(value)) + "%";
    case kUploadLog:
      std::snprintf(mb, sizeof mb, "%.2f", value / kBytesPerMb);
      return std::string("网络上行(上传)流量出现异常，异常值为:") + mb + "MB/秒";
    case kDownloadLog:
      std::snprintf(mb, sizeof mb, "%.2f", value / kBytesPerMb);
      return std::string("网络下行(下载)流量出现异常，异常值为:") + mb + "MB/秒";
    case kDiskLog:
      stream << "磁盘设备 " << name << " 使用率出现异常,使用率已达:" << value * 100 << "%";
      return stream.str();
    case kSwapLog:
      stream << "交换分区使用率出现异常,异常值为:" << value << "%";
      return stream.str();
    default:
      return "";
  }
}
