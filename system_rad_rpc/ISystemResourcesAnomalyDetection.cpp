/*
 * Serves the anomaly detection interface over the system_rad singletons: the XML settings in
 * CSystemRADConfig, the reserve switches, the live samplers and the history store. init loads the
 * settings, sets up the data client and starts the engine, then queries the global configuration
 * and starts the collector from its monitoring switch; release stops and releases these. Each
 * setter writes the settings first and flips the matching switch through reserve_ only when that
 * write succeeded. Getters turn the settings' signed 32-bit fields into unsigned record fields bit
 * for bit, and history replies are trimmed to fit one reply.
 */
#include "system_rad_rpc/ISystemResourcesAnomalyDetection.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "frame/fwbase.h"
#include "frame/reply_size.h"
#include "system_rad/CCpuRAD.h"
#include "system_rad/CDiskRAD.h"
#include "system_rad/CMemRAD.h"
#include "system_rad/CNetRAD.h"
#include "system_rad/CSendData.h"
#include "system_rad/CSystemRADConfig.h"
#include "system_rad/CSystemRadData.h"
#include "system_rad/CSystemResourceReserveSetting.h"

namespace rpc {

namespace {

typedef CSystemRADConfig::SystemRADConfigCpu ConfigCpu;
typedef CSystemRADConfig::SystemRADConfigNet ConfigNet;
typedef CSystemRADConfig::SystemRADConfigDisk ConfigDisk;

// Forwards each switch to the process-wide reserve setting, fetched again on every call.
// reserve_setting_switches() hands out the one instance.
class ReserveSettingSwitches : public ReserveSwitches {
 public:
  void set_main_power(bool on) override { setting()->set_main_power(on); }
  void set_cpu_power(bool on) override { setting()->set_cpu_reserve_power(on); }
  void set_mem_power(bool on) override { setting()->set_mem_reserve_power(on); }
  void set_netio_power(bool on) override { setting()->set_netio_reserve_power(on); }
  void set_disk_item_power(const std::string& id, bool on) override {
    setting()->set_disk_info_reserve_item_power(id, on);
  }

 private:
  static CSystemResourceReserveSetting* setting() {
    return CSystemResourceReserveSetting::get_instance();
  }
};

CSystemRADConfig* settings() { return CSystemRADConfig::instance(); }

// The settings' fields are signed 32-bit; the records carry them unsigned,
// bit for bit.
template <class Record>
void usage_record_of(const ConfigCpu& c, Record& r) {
  // Shared by the CPU and memory records, since both come from the CPU-shaped config. The cast
  // keeps the bits: a stored -1 reads back as 4294967295, and usage_config_of turns it into -1
  // again.
  r.power = c.power;
  r.duration = static_cast<unsigned int>(c.duration);
  r.max_used = static_cast<unsigned int>(c.max_used);
  r.alarm_method = static_cast<unsigned int>(c.alarm_method);
  r.sampling_interval = static_cast<unsigned int>(c.sampling_interval);
  r.alarm_interval = static_cast<unsigned int>(c.alarm_interval);
}

// The reverse of usage_record_of for the setters. It serves memory too, since memory settings take
// a ConfigCpu.
template <class Record>
ConfigCpu usage_config_of(const Record& r) {
  ConfigCpu c;
  c.power = r.power;
  c.duration = static_cast<std::int32_t>(r.duration);
  c.max_used = static_cast<std::int32_t>(r.max_used);
  c.alarm_method = static_cast<std::int32_t>(r.alarm_method);
  c.sampling_interval = static_cast<std::int32_t>(r.sampling_interval);
  c.alarm_interval = static_cast<std::int32_t>(r.alarm_interval);
  return c;
}

// Record strings are held by pointer, so each gets its own heap copy. A record that is not sent
// goes through discard_output in history().
std::string* copy_of(const std::string& text) { return new std::string(text); }

// Records of history rows, one per row in the store's order.
CpuHistoryDataInfo record_of(const CSystemRadData::SystemRadDataCpu& row) {
  CpuHistoryDataInfo r;
  r.timestamp = copy_of(row.timestamp);
  r.usage = static_cast<unsigned int>(row.usage);
  return r;
}
MemHistoryDataInfo record_of(const CSystemRadData::SystemRadDataMem& row) {
  MemHistoryDataInfo r;
  r.timestamp = copy_of(row.timestamp);
  r.total = swap_words(row.total);
  r.free = swap_words(row.free);
  return r;
}
NetHistoryDataInfo record_of(const CSystemRadData::SystemRadDataNet& row) {
  NetHistoryDataInfo r;
  r.timestamp = copy_of(row.timestamp);
  r.up = swap_words(row.up);
  r.down = swap_words(row.down);
  return r;
}
DiskHistoryDataInfo record_of(const CSystemRadData::SystemRadDataDisk& row) {
  DiskHistoryDataInfo r;
  r.timestamp = copy_of(row.timestamp);
  r.device = copy_of(row.device);
  r.total = swap_words(row.total);
  r.free = swap_words(row.free);
  return r;
}

}  // namespace

// A function-local static, so one ReserveSettingSwitches is built on the first call and shared by
// every caller.
ReserveSwitches& reserve_setting_switches() {
  static ReserveSettingSwitches switches;
  return switches;
}

// ---- life cycle ------------------------------------------------------------

ec::EC ISystemResourcesAnomalyDetection::init(void*) {
  // The order is settings, data client, engine, then the global configuration. The collector
  // starts last, and only once the configuration is found, with its stored monitoring switch.
  settings()->init(nullptr);
  CSendData::init();
  engine.start();  // a failure is logged by the engine; the plug-in serves on
  ec::EC code = fwbase::IFWBase::instance()->global_env()->query(kObjGlobalConfig, global_config);
  // A query that succeeds but yields no object also fails, with kFwNotFound. The engine started
  // above keeps running, and global_config stays null, so the switch calls report setting errors.
  if (ec::failed(code) || global_config == nullptr) {
    global_config = nullptr;
    FW_LOG_FAILURE(this, "从全局环境中取得Zelmor全局配置文件设置对象失败");
    return ec::failed(code) ? code : ec::kFwNotFound;
  }
  collector.start(global_config->get_monitor_power());
  return ec::kRadOk;
}

void ISystemResourcesAnomalyDetection::release() {
  // The engine and collector are stopped before the global configuration, settings, history store
  // and data client are released. global_config is nulled so that switch calls after release
  // report setting errors instead of using a released object.
  engine.stop();
  collector.stop();
  if (global_config != nullptr) global_config->release();
  global_config = nullptr;
  settings()->release();
  CSystemRadData::instance()->release();
  CSendData::release();
}

// ---- the monitoring switch -----------------------------------------------------

ec::EC ISystemResourcesAnomalyDetection::set_system_monitor_power(ICommand*, const bool& on) {
  // The collector follows the stored switch only: a failed write leaves both.
  if (global_config == nullptr || !global_config->set_monitor_power(on))
    return ec::kRadWriteSetting;
  reserve_->set_main_power(on);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_system_monitor_power(ICommand*, bool& on) {
  if (global_config == nullptr) return ec::kRadReadSetting;
  on = global_config->get_monitor_power();
  return ec::kRadOk;
}

// ---- settings --------------------------------------------------------------------

ec::EC ISystemResourcesAnomalyDetection::get_cpu_conf_info(ICommand* command,
                                                           CpuAlarmConfig& config) {
  // A null command is refused here and in every getter and setter below except get_cur_cpu_state.
  // The monitoring switch calls ignore the command.
  if (command == nullptr) return ec::kRadNoCommand;
  ConfigCpu c;
  if (!settings()->get_cpu_config(c)) return ec::kRadReadSetting;
  usage_record_of(c, config);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_mem_conf_info(ICommand* command,
                                                           MemAlarmConfig& config) {
  if (command == nullptr) return ec::kRadNoCommand;
  // Memory settings use the CPU-shaped config and are copied by the same template.
  ConfigCpu c;
  if (!settings()->get_mem_config(c)) return ec::kRadReadSetting;
  usage_record_of(c, config);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_disk_conf_info(ICommand* command,
                                                            std::vector<DiskAlarmConfig>& configs) {
  // Records are appended to configs, one per disk in the order get_disk_config gives, each with a
  // heap copy of its id.
  if (command == nullptr) return ec::kRadNoCommand;
  std::vector<ConfigDisk> disks;
  if (!settings()->get_disk_config(disks)) return ec::kRadReadSetting;
  for (const ConfigDisk& d : disks) {
    DiskAlarmConfig r;
    r.power = d.power;
    r.id = copy_of(d.id);
    r.threshold = static_cast<unsigned int>(d.threshold);
    r.alarm_method = static_cast<unsigned int>(d.alarm_method);
    r.sampling_interval = static_cast<unsigned int>(d.sampling_interval);
    r.alarm_interval = static_cast<unsigned int>(d.alarm_interval);
    configs.push_back(r);
  }
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_net_conf_info(ICommand* command,
                                                           NetAlarmConfig& config) {
  if (command == nullptr) return ec::kRadNoCommand;
  ConfigNet c;
  if (!settings()->get_net_config(c)) return ec::kRadReadSetting;
  // Net settings have two thresholds, so they are copied field by field instead of through the
  // usage template.
  config.power = c.power;
  config.duration = static_cast<unsigned int>(c.duration);
  config.up_threshold = static_cast<unsigned int>(c.up_threshold);
  config.down_threshold = static_cast<unsigned int>(c.down_threshold);
  config.alarm_method = static_cast<unsigned int>(c.alarm_method);
  config.sampling_interval = static_cast<unsigned int>(c.sampling_interval);
  config.alarm_interval = static_cast<unsigned int>(c.alarm_interval);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::set_cpu_conf_info(ICommand* command,
                                                           const CpuAlarmConfig& config) {
  if (command == nullptr) return ec::kRadNoCommand;
  if (!settings()->set_cpu_config(usage_config_of(config))) return ec::kRadWriteSetting;
  reserve_->set_cpu_power(config.power);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::set_mem_conf_info(ICommand* command,
                                                           const MemAlarmConfig& config) {
  if (command == nullptr) return ec::kRadNoCommand;
  if (!settings()->set_mem_config(usage_config_of(config))) return ec::kRadWriteSetting;
  reserve_->set_mem_power(config.power);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::set_disk_conf_info(ICommand* command,
                                                            const DiskAlarmConfig& config) {
  if (command == nullptr) return ec::kRadNoCommand;
  ConfigDisk d;
  d.power = config.power;
  // A null id becomes the empty string, which set_disk_config then judges like any other id.
  d.id = config.id != nullptr ? *config.id : std::string();
  d.threshold = static_cast<std::int32_t>(config.threshold);
  d.alarm_method = static_cast<std::int32_t>(config.alarm_method);
  d.sampling_interval = static_cast<std::int32_t>(config.sampling_interval);
  d.alarm_interval = static_cast<std::int32_t>(config.alarm_interval);
  // A refused id (a quote, say) must not reach the collector's switches.
  if (!settings()->set_disk_config(d)) return ec::kRadWriteSetting;
  // The disk switch is per device, keyed by the same id just written.
  reserve_->set_disk_item_power(d.id, d.power);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::set_net_conf_info(ICommand* command,
                                                           const NetAlarmConfig& config) {
  if (command == nullptr) return ec::kRadNoCommand;
  ConfigNet c;
  c.power = config.power;
  c.duration = static_cast<std::int32_t>(config.duration);
  c.up_threshold = static_cast<std::int32_t>(config.up_threshold);
  c.down_threshold = static_cast<std::int32_t>(config.down_threshold);
  c.alarm_method = static_cast<std::int32_t>(config.alarm_method);
  c.sampling_interval = static_cast<std::int32_t>(config.sampling_interval);
  c.alarm_interval = static_cast<std::int32_t>(config.alarm_interval);
  if (!settings()->set_net_config(c)) return ec::kRadWriteSetting;
  reserve_->set_netio_power(config.power);
  return ec::kRadOk;
}

// ---- live figures ------------------------------------------------------------------

ec::EC ISystemResourcesAnomalyDetection::get_cur_cpu_state(ICommand*, unsigned int& usage) {
  // The command is not checked and nothing can fail here: the sampler's figure is cast to unsigned
  // as it is.
  usage = static_cast<unsigned int>(CCpuRAD::instance()->get_cur_cpu_status());
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_cur_mem_state(ICommand* command,
                                                           MemViewDataInfo& info) {
  if (command == nullptr) return ec::kRadNoCommand;
  uint64_t total = 0;
  uint64_t free = 0;
  if (!CMemRAD::instance()->get_cur_memory_status(total, free)) return ec::kRadReadLive;
  info.total = swap_words(total);
  info.free = swap_words(free);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_cur_net_state(ICommand* command,
                                                           NetViewDataInfo& info) {
  if (command == nullptr) return ec::kRadNoCommand;
  uint64_t up = 0;
  uint64_t down = 0;
  // Its result is not checked. up and down start at 0, so nothing unset is read.
  CNetRAD::instance()->get_cur_value_for_view(up, down);
  info.up = swap_words(up);
  info.down = swap_words(down);
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_cur_disk_state(ICommand* command,
                                                            std::vector<DiskViewDataInfo>& infos) {
  if (command == nullptr) return ec::kRadNoCommand;
  std::vector<CDiskRAD::DiskInfo> disks;
  // Records are appended to infos, one per disk the sampler reports.
  if (!CDiskRAD::instance()->get_all_disk_infos(disks)) return ec::kRadReadLive;
  for (const CDiskRAD::DiskInfo& d : disks) {
    DiskViewDataInfo r;
    r.device = copy_of(d.device);
    r.mount_point = copy_of(d.mount_point);
    r.fs_type = copy_of(d.fs_type);
    r.total = swap_words(d.total);
    r.free = swap_words(d.free);
    infos.push_back(r);
  }
  return ec::kRadOk;
}

// ---- history -----------------------------------------------------------------------

template <class Row, class Record>
ec::EC ISystemResourcesAnomalyDetection::history(bool (CSystemRadData::*query)(std::vector<Row>&),
                                                 std::vector<Record>& records) {
  engine.flush_history();  // the samples of the last minute too
  std::vector<Row> rows;
  if (!(CSystemRadData::instance()->*query)(rows)) return ec::kRadReadHistory;
  // Records are made from the newest row back until the next one would not
  // fit into one reply, so a long history never costs more than one reply's
  // worth of records; they are then put back into the store's order.
  std::size_t size = reply_size(std::vector<Record>());
  // Example: with an empty reply of 8 bytes, records of 20 and a bound of 50, rows 0 to 3 give
  // rows 3 and 2 (8 + 20 + 20 = 48). Row 1 would make 68 and is dropped, so two records are
  // returned and two are logged as dropped.
  for (std::size_t i = rows.size(); i-- > 0;) {
    Record record = record_of(rows[i]);
    size += packed_fields_size(record);
    if (size > kMaxReplySize) {
      // A record is built before its size is known, so the one that does not fit goes to
      // discard_output instead of the reply.
      discard_output(record);
      break;
    }
    records.push_back(record);
  }
  std::reverse(records.begin(), records.end());
  // Only a trimmed reply is logged; it still returns kRadOk with the newest records.
  if (records.size() < rows.size()) {
    std::size_t dropped = rows.size() - records.size();
    char* text = fwbase::IRunLog::FormatStr(
        "历史数据超出应答长度上限,只返回最新的%u条,较早的%u条未返回",
        static_cast<unsigned>(records.size()), static_cast<unsigned>(dropped));
    FW_LOG_FAILURE(this, text);
    // The formatted text is released with std::free once it has been logged.
    std::free(text);
  }
  return ec::kRadOk;
}

ec::EC ISystemResourcesAnomalyDetection::get_history_cpu_info(
    ICommand* command, std::vector<CpuHistoryDataInfo>& rows) {
  if (command == nullptr) return ec::kRadNoCommand;
  // Each history getter only picks the store's query for its row type; that type then selects the
  // matching record_of overload.
  return history(&CSystemRadData::get_cpu_all_records, rows);
}

ec::EC ISystemResourcesAnomalyDetection::get_history_mem_info(
    ICommand* command, std::vector<MemHistoryDataInfo>& rows) {
  if (command == nullptr) return ec::kRadNoCommand;
  return history(&CSystemRadData::get_mem_all_records, rows);
}

ec::EC ISystemResourcesAnomalyDetection::get_history_net_info(
    ICommand* command, std::vector<NetHistoryDataInfo>& rows) {
  if (command == nullptr) return ec::kRadNoCommand;
  return history(&CSystemRadData::get_net_all_records, rows);
}

ec::EC ISystemResourcesAnomalyDetection::get_history_disk_info(
    ICommand* command, std::vector<DiskHistoryDataInfo>& rows) {
  if (command == nullptr) return ec::kRadNoCommand;
  return history(&CSystemRadData::get_disk_all_records, rows);
}

}  // namespace rpc
