#include "platform/ipfilter/CSecModelIpFilter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "frame/fwbase.h"
#include "platform/ipfilter/CFilterState.h"
#include "platform/ipfilter/CRuleFile.h"
#include "utility/CAtomicFile.h"

namespace ipfilter {

namespace {

// The expiry thread looks at least this often, also to notice a clock that
// a test moves by hand.
const int64_t kMaxSleepMs = 1000;
const mode_t kPrivateDirMode = 0700;

void log_line(const void* self, const std::string& text) { FW_LOG_FAILURE(self, text.c_str()); }

// Creates the directory of `path` when it is missing: only root may enter
// it, so nobody else can put a link or a file of theirs where the agent
// writes.
void make_private_dir(const void* self, const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string dir = path.substr(0, slash);
  if (::mkdir(dir.c_str(), kPrivateDirMode) != 0 && errno != EEXIST)
    log_line(self, "IP过滤: 无法创建目录: " + dir + ": " + std::strerror(errno));
}

}  // namespace

CSecModelIpFilter::CSecModelIpFilter(const std::string& rule_path, const std::string& state_path,
                                     IKernelFilter& kernel, CIpRuleSet::Clock clock)
    : rule_path_(rule_path),
      state_path_(state_path),
      kernel_(kernel),
      rules_(kernel, state_path, clock),
      stop_(false) {}

CSecModelIpFilter::~CSecModelIpFilter() { close(); }

int CSecModelIpFilter::open() {
  std::lock_guard<std::mutex> lock(lifecycle_mutex_);
  stop_thread();
  make_private_dir(this, rule_path_);
  for (const std::string* path : {&rule_path_, &state_path_}) {
    const int stale = path->empty() ? 0 : utility::CAtomicFile::remove_stale_temps(*path);
    if (stale > 0)
      log_line(this, "IP过滤: 删除了 " + std::to_string(stale) +
                         " 个中断写入留下的临时文件: " + *path + ".tmp*");
  }
  const CRuleFile::Contents contents = CRuleFile::load(rule_path_);
  CRuleFile::report(this, rule_path_, contents);
  if (contents.unreadable)
    log_line(this, "IP过滤: 规则文件在能读取之前不会被覆盖, 永久黑名单的修改将失败: " + rule_path_);
  CIpRuleSet::LoadedFile loaded;
  loaded.path = rule_path_;
  loaded.unreadable = contents.unreadable;
  loaded.lines_dropped = contents.lines_dropped();
  rules_.set_loaded_file(loaded);
  const int status = rules_.open(contents.ranges, CFilterState::load(state_path_));
  if (status != kIpfOk) return status;
  // Written whole in the current form, without journal: readers of the
  // plain form see the list as it is. An unreadable file is left alone (the
  // save refuses it), and a failure here is logged by the save and retried
  // with the next change.
  if (!contents.unreadable) rules_.save_persis(rule_path_.c_str());
  {
    std::lock_guard<std::mutex> thread_lock(thread_mutex_);
    stop_ = false;
  }
  expiry_thread_ = std::thread(&CSecModelIpFilter::expiry_loop, this);
  return kIpfOk;
}

int CSecModelIpFilter::close() {
  std::lock_guard<std::mutex> lock(lifecycle_mutex_);
  stop_thread();
  rules_.close();
  return kIpfOk;
}

void CSecModelIpFilter::stop_thread() {
  {
    std::lock_guard<std::mutex> thread_lock(thread_mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (expiry_thread_.joinable()) expiry_thread_.join();
}

void CSecModelIpFilter::expiry_loop() {
  std::unique_lock<std::mutex> thread_lock(thread_mutex_);
  while (!stop_) {
    thread_lock.unlock();
    const int64_t next = rules_.expire();
    thread_lock.lock();
    const int64_t sleep_ms =
        next < 0 ? kMaxSleepMs : std::min(std::max<int64_t>(next, 1), kMaxSleepMs);
    wake_.wait_for(thread_lock, std::chrono::milliseconds(sleep_ms), [this] { return stop_; });
  }
}

}  // namespace ipfilter
