/*
 * Keeps the IP blacklist as two range maps, temporary ranges with deadlines and persistent ones,
 * and mirrors each change into two kernel sets when the kernel filter opened. Filtering calls take
 * mutex_, purge due temporary entries, then edit the maps and the kernel; add_scopes queues kernel
 * adds and flushes them once. Saving the persistent list is serialized by save_mutex_ and takes
 * mutex_ only to snapshot the list, so file I/O does not block filtering calls. Most calls return
 * kIpfNotOpen until open, and the maps stay the authority when a kernel call fails.
 */
#include "platform/ipfilter/CIpRuleSet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "frame/fwbase.h"
#include "platform/ipfilter/CIpRange.h"
#include "platform/ipfilter/CRuleFile.h"

namespace ipfilter {

// Out-of-class definitions for the static constants, needed once they are odr-used, as std::max
// below does by taking kMinJournal by reference.
const uint32_t CIpRuleSet::kMaxKernelTimeout;
const std::size_t CIpRuleSet::kMinJournal;

namespace {

// Query copies records into the caller's buffer with memcpy, each this many bytes.
const std::size_t kRecordBytes = sizeof(rpc::IpScope);

KernelRange kernel_range(uint32_t start, uint32_t end, uint32_t timeout) {
  return KernelRange{start, end, timeout};
}

}  // namespace

// Milliseconds of a monotonic clock, so deadlines ignore wall-clock changes; the constructor
// accepts another Clock instead.
CIpRuleSet::Clock CIpRuleSet::steady_clock() {
  return [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
}

CIpRuleSet::CIpRuleSet(IKernelFilter& kernel, const std::string& state_path, Clock clock)
    : kernel_(kernel),
      state_path_(state_path),
      clock_(clock),
      open_(false),
      enforcing_(false),
      kernel_failure_logged_(false),
      persis_(true) {}

// Rebuilds both maps from the persistent scopes, skipping invalid ranges, and sends the kernel
// only those that put accepts. A failed kernel open still marks the set open, so rules then act in
// memory only.
int CIpRuleSet::open(const std::vector<rpc::IpScope>& persistent, const Switches& switches) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_temp_locked();
  persis_.clear();
  std::vector<KernelRange> ranges;
  for (const rpc::IpScope& scope : persistent) {
    if (!CIpRange::valid(scope.start_ip, scope.end_ip)) continue;
    if (persis_.put(scope.start_ip, scope.end_ip, CIpRangeMap::Entry{0, 0}))
      ranges.push_back(kernel_range(scope.start_ip, scope.end_ip, 0));
  }
  switches_ = switches;
  // Reset so the first kernel failure after a reopen is logged again.
  kernel_failure_logged_ = false;
  enforcing_ = kernel_.open();
  if (!enforcing_) {
    FW_LOG_FAILURE(this, "IP过滤: 内核拦截不可用(ip_set/iptables/权限), 规则只在内存中生效");
  } else {
    // Fill-and-swap: the persistent bans stay matched throughout.
    check_kernel(kernel_.replace(KernelSet::kPersis, ranges), "重建永久集合");
    // The temporary kernel set starts empty because clear_temp_locked dropped every temporary
    // entry above.
    check_kernel(kernel_.replace(KernelSet::kTemp, std::vector<KernelRange>()), "重建临时集合");
    check_kernel(kernel_.apply_switches(switches_.filter_on, switches_.persis_on), "设置规则");
  }
  open_ = true;
  return kIpfOk;
}

void CIpRuleSet::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
  clear_temp_locked();
  persis_.clear();
}

bool CIpRuleSet::enforcing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return enforcing_;
}

// Returns milliseconds until the earliest deadline, 0 if it is already due, and -1 when closed or
// empty; e.g. a top deadline of 5000 at now 3200 gives 1800.
int64_t CIpRuleSet::expire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return -1;
  const int64_t now = clock_();
  purge_locked(now);
  if (expiry_.empty()) return -1;
  return expiry_.top().first > now ? expiry_.top().first - now : 0;
}

// Logs only the first failure in a run: a success rearms the log, and failures while not enforcing
// are ignored.
void CIpRuleSet::check_kernel(bool ok, const char* what) {
  if (ok || !enforcing_) {
    if (ok) kernel_failure_logged_ = false;
    return;
  }
  if (kernel_failure_logged_) return;
  kernel_failure_logged_ = true;
  char* text = fwbase::IRunLog::FormatStr("IP过滤: 内核操作失败: %s (之后的失败不再记录)", what);
  FW_LOG_FAILURE(this, text);
  std::free(text);
}

uint32_t CIpRuleSet::kernel_timeout(const CIpRangeMap::Entry& entry, int64_t now) const {
  // Time-outs the kernel set cannot hold get 0, as persistent ranges do, so purge_locked alone
  // removes those entries.
  if (entry.time_out > kMaxKernelTimeout) return 0;
  const int64_t left = entry.deadline_ms - now;
  // Rounds up to whole seconds and never gives 0: 1500 ms left gives 2, and an overdue entry gives
  // 1.
  const int64_t seconds = left <= 0 ? 1 : (left + 999) / 1000;
  return static_cast<uint32_t>(seconds);
}

void CIpRuleSet::clear_temp_locked() {
  temp_.clear();
  // priority_queue has no clear, so it is replaced by an empty one.
  expiry_ = decltype(expiry_)();
}

void CIpRuleSet::mirror_add_locked(KernelSet set, const std::vector<KernelRange>& ranges,
                                   const char* what) {
  // Outside add_scopes each add reaches the kernel at once; inside it, ranges wait in the pending
  // vectors until flush_pending_locked.
  if (!batching_) {
    check_kernel(kernel_.add(set, ranges), what);
    return;
  }
  std::vector<KernelRange>& pending = set == KernelSet::kTemp ? pending_temp_ : pending_persis_;
  pending.insert(pending.end(), ranges.begin(), ranges.end());
}

void CIpRuleSet::flush_pending_locked() {
  if (!pending_temp_.empty())
    check_kernel(kernel_.add(KernelSet::kTemp, pending_temp_), "添加临时");
  if (!pending_persis_.empty())
    check_kernel(kernel_.add(KernelSet::kPersis, pending_persis_), "添加永久");
  pending_temp_.clear();
  pending_persis_.clear();
}

void CIpRuleSet::unmirror_locked(KernelSet set, const CIpRangeMap& list, uint32_t start,
                                 uint32_t end, int64_t now) {
  if (!enforcing_) return;
  // Queued adds go out first, so one for this range cannot land after the removal below.
  flush_pending_locked();
  // The kernel removal clears the whole span, including parts still covered by other entries of
  // this list. Those parts are re-added clipped to [start, end]; e.g. removing 10-20 while 15-30
  // remains re-adds 15-20.
  check_kernel(kernel_.remove(set, start, end), "删除");
  std::vector<KernelRange> still_covered;
  list.for_each_overlap(start, end, [&](uint32_t s, uint32_t e, const CIpRangeMap::Entry& entry) {
    still_covered.push_back(kernel_range(s > start ? s : start, e < end ? e : end,
                                         set == KernelSet::kTemp ? kernel_timeout(entry, now) : 0));
  });
  if (!still_covered.empty()) check_kernel(kernel_.add(set, still_covered), "补回重叠部分");
}

void CIpRuleSet::purge_locked(int64_t now) {
  // The heap can hold several items for one range because each temporary add pushes its own.
  while (!expiry_.empty() && expiry_.top().first <= now) {
    const Deadline due = expiry_.top();
    expiry_.pop();
    const uint32_t start = CIpRangeMap::start_of(due.second);
    const uint32_t end = CIpRangeMap::end_of(due.second);
    const CIpRangeMap::Entry* entry = temp_.find(start, end);
    // An item counts only if the entry still has exactly its deadline; a re-added or deleted range
    // leaves older items that are skipped here.
    if (entry == nullptr || entry->deadline_ms != due.first) continue;  // stale
    temp_.erase(start, end);
    unmirror_locked(KernelSet::kTemp, temp_, start, end, now);
  }
  // Updates leave stale items behind; rebuild once they dominate.
  if (expiry_.size() > 2 * temp_.size() + 1024) {
    // The 1024 slack avoids frequent rebuilds of small sets; e.g. with 100 live entries the heap
    // is rebuilt once it exceeds 1224 items.
    std::vector<Deadline> live;
    live.reserve(temp_.size());
    for (const auto& item : temp_.entries()) live.emplace_back(item.second.deadline_ms, item.first);
    // Builds the heap in one pass from the live deadlines, earliest on top as std::greater orders
    // it.
    expiry_ = decltype(expiry_)(std::greater<Deadline>(), std::move(live));
  }
}

int CIpRuleSet::add_scope(const rpc::IpScope* scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  if (scope == nullptr || !CIpRange::valid(scope->start_ip, scope->end_ip)) return kIpfBadArgument;
  const int64_t now = clock_();
  purge_locked(now);
  try {
    return add_locked(*scope, now);
  } catch (const std::bad_alloc&) {
    return kIpfNoMemory;
  }
}

// time_out 0 selects the persistent list. A range found in the other list is moved there rather
// than kept in both, so the lists stay disjoint.
int CIpRuleSet::add_locked(const rpc::IpScope& scope, int64_t now) {
  const uint32_t start = scope.start_ip, end = scope.end_ip;
  const bool persistent = scope.time_out == 0;
  CIpRangeMap& list = persistent ? persis_ : temp_;
  CIpRangeMap& other = persistent ? temp_ : persis_;
  const bool in_other = other.find(start, end) != nullptr;
  // The cap counts both lists; a range already in either is a replacement and passes even at the
  // cap.
  if (!in_other && list.find(start, end) == nullptr &&
      temp_.size() + persis_.size() >= CRuleFile::kMaxEntries)
    return kIpfNoMemory;

  if (persistent) {
    // When put reports nothing new and no move from temp_ is pending, nothing changed and the
    // kernel is left alone.
    if (!list.put(start, end, CIpRangeMap::Entry{0, 0}) && !in_other) return kIpfOk;
  } else {
    // Deadline in ms: time_out 30 at now 1000 gives 31000; the earlier heap item for this range
    // becomes stale.
    const CIpRangeMap::Entry entry{scope.time_out, now + int64_t(scope.time_out) * 1000};
    expiry_.emplace(entry.deadline_ms, CIpRangeMap::key(start, end));
    list.put(start, end, entry);
  }
  if (in_other) {
    other.erase(start, end);
    unmirror_locked(persistent ? KernelSet::kTemp : KernelSet::kPersis, other, start, end, now);
  }
  if (!enforcing_) return kIpfOk;

  std::vector<KernelRange> ranges;
  if (persistent) {
    ranges.push_back(kernel_range(start, end, 0));
    mirror_add_locked(KernelSet::kPersis, ranges, "添加永久");
    return kIpfOk;
  }
  const CIpRangeMap::Entry& added = *list.find(start, end);
  ranges.push_back(kernel_range(start, end, kernel_timeout(added, now)));
  // Shared blocks took this entry's time-out; give the parts of longer-lived
  // overlapping entries their own back.
  list.for_each_overlap(start, end, [&](uint32_t s, uint32_t e, const CIpRangeMap::Entry& entry) {
    // Overlapping entries that outlive this one, or that carry kernel time-out 0, get their
    // overlap re-added with their own time-out.
    if (entry.deadline_ms > added.deadline_ms || entry.time_out > kMaxKernelTimeout)
      ranges.push_back(
          kernel_range(s > start ? s : start, e < end ? e : end, kernel_timeout(entry, now)));
  });
  mirror_add_locked(KernelSet::kTemp, ranges, "添加临时");
  return kIpfOk;
}

// Applies scopes in order and stops at the first failure; added then counts the scopes applied
// before it.
int CIpRuleSet::add_scopes(const rpc::IpScope* scopes, unsigned int count, unsigned int& added) {
  added = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  if (scopes == nullptr && count > 0) return kIpfBadArgument;
  const int64_t now = clock_();
  purge_locked(now);
  // All scopes share one now and one purge, and their kernel adds are queued so each set gets one
  // add call.
  batching_ = true;
  int status = kIpfOk;
  for (; added < count; ++added) {
    const rpc::IpScope& scope = scopes[added];
    if (!CIpRange::valid(scope.start_ip, scope.end_ip)) {
      status = kIpfBadArgument;
    } else {
      try {
        status = add_locked(scope, now);
      } catch (const std::bad_alloc&) {
        status = kIpfNoMemory;
      }
    }
    if (status != kIpfOk) break;
  }
  try {
    flush_pending_locked();
  } catch (const std::bad_alloc&) {
    // The kernel call copies the ranges into elements; without memory for
    // them the lists stay the authority, as after any kernel failure.
    check_kernel(false, "批量添加");
    // Cleared even on failure so the ranges are not sent with the next batch.
    pending_temp_.clear();
    pending_persis_.clear();
  }
  batching_ = false;
  return status;
}

int CIpRuleSet::del_scope(const rpc::IpScope* scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  if (scope == nullptr || !CIpRange::valid(scope->start_ip, scope->end_ip)) return kIpfBadArgument;
  const int64_t now = clock_();
  purge_locked(now);
  const uint32_t start = scope->start_ip, end = scope->end_ip;
  // temp_ is tried first; a range sits in at most one list, since add_locked moves ranges between
  // them.
  if (temp_.erase(start, end)) {
    unmirror_locked(KernelSet::kTemp, temp_, start, end, now);
  } else if (persis_.erase(start, end)) {
    unmirror_locked(KernelSet::kPersis, persis_, start, end, now);
  } else {
    return kIpfNotFound;
  }
  return kIpfOk;
}

// A call that changes nothing writes nothing. The new switches are saved before they are applied,
// so a failed save leaves memory and kernel as they were.
int CIpRuleSet::set_switches(bool Switches::*which, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  if (switches_.*which == on) return kIpfOk;
  Switches next = switches_;
  next.*which = on;
  if (!state_path_.empty() && !CFilterState::save(state_path_, next)) {
    char* text = fwbase::IRunLog::FormatStr("IP过滤: 无法保存开关状态: %s", state_path_.c_str());
    FW_LOG_FAILURE(this, text);
    std::free(text);
    return kIpfIo;
  }
  switches_ = next;
  if (enforcing_)
    check_kernel(kernel_.apply_switches(switches_.filter_on, switches_.persis_on), "设置规则");
  return kIpfOk;
}

int CIpRuleSet::start_filter() { return set_switches(&Switches::filter_on, true); }
int CIpRuleSet::stop_filter() { return set_switches(&Switches::filter_on, false); }
int CIpRuleSet::start_persis() { return set_switches(&Switches::persis_on, true); }
int CIpRuleSet::stop_persis() { return set_switches(&Switches::persis_on, false); }

int CIpRuleSet::clear_all() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  clear_temp_locked();
  persis_.clear();
  if (enforcing_) {
    check_kernel(kernel_.flush(KernelSet::kTemp), "清空临时集合");
    check_kernel(kernel_.flush(KernelSet::kPersis), "清空永久集合");
  }
  return kIpfOk;
}

int CIpRuleSet::clear_temp() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  clear_temp_locked();
  if (enforcing_) check_kernel(kernel_.flush(KernelSet::kTemp), "清空临时集合");
  return kIpfOk;
}

int CIpRuleSet::clear_persis() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  persis_.clear();
  if (enforcing_) check_kernel(kernel_.flush(KernelSet::kPersis), "清空永久集合");
  return kIpfOk;
}

int CIpRuleSet::query_all(void* buffer, unsigned int capacity, unsigned int& size) {
  return query(Which::kAll, buffer, capacity, size);
}
int CIpRuleSet::query_temp(void* buffer, unsigned int capacity, unsigned int& size) {
  return query(Which::kTemp, buffer, capacity, size);
}
int CIpRuleSet::query_persis(void* buffer, unsigned int capacity, unsigned int& size) {
  return query(Which::kPersis, buffer, capacity, size);
}

int CIpRuleSet::query(Which which, void* buffer, unsigned int capacity, unsigned int& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  purge_locked(clock_());
  // The empty map stands in for the list not asked for, so one merge loop serves all three
  // queries.
  const CIpRangeMap::Map empty;
  const CIpRangeMap::Map& temp = which == Which::kPersis ? empty : temp_.entries();
  const CIpRangeMap::Map& persis = which == Which::kTemp ? empty : persis_.entries();
  // At most kMaxEntries records: the byte count fits an unsigned int.
  const std::size_t bytes = (temp.size() + persis.size()) * kRecordBytes;
  // size is set before the capacity check, so kIpfBufferTooSmall also tells the caller how many
  // bytes are needed.
  size = static_cast<unsigned int>(bytes);
  if (bytes == 0) return kIpfOk;
  if (buffer == nullptr || capacity < bytes) return kIpfBufferTooSmall;

  // Merge the two ordered lists into one ascending run of records.
  unsigned char* out = static_cast<unsigned char*>(buffer);
  auto t = temp.begin(), p = persis.begin();
  while (t != temp.end() || p != persis.end()) {
    // Keys are merged in ascending order; on equal keys the persistent record goes first.
    const bool take_temp = p == persis.end() || (t != temp.end() && t->first < p->first);
    const auto& item = take_temp ? *t++ : *p++;
    // Records carry the time-out a range was added with, 0 for persistent ones; find_scope reports
    // the time left instead.
    const rpc::IpScope record{CIpRangeMap::start_of(item.first), CIpRangeMap::end_of(item.first),
                              item.second.time_out};
    std::memcpy(out, &record, kRecordBytes);
    out += kRecordBytes;
  }
  return kIpfOk;
}

// The persistent list is written whole on the first save to a path, after a
// clear, when the file changed behind our back, and when the journal would
// outgrow the list (so a list of n ranges is rewritten only after at least n
// journaled changes). A small list may keep up to kMinJournal journal lines:
// rewriting it whole at every change would cost two syncs and a rename
// instead of one short append. In between, a save appends the changes: one short
// write and one sync instead of a rewrite.
int CIpRuleSet::save_persis(const char* path) {
  // save_mutex_ serializes saves and guards last_save_ and loaded_; mutex_ is held only for the
  // snapshot, so filtering calls never wait on file I/O.
  if (path == nullptr || *path == '\0') return kIpfBadArgument;
  std::lock_guard<std::mutex> save_lock(save_mutex_);
  // A file that could not be read at load is not overwritten until a reread succeeds and its
  // ranges have been merged.
  if (loaded_.unreadable && loaded_.path == path && !reread_loaded_file()) return kIpfIo;
  // Appending needs the last save to have gone to this path and the file to be below the journal
  // size bound.
  const bool appendable =
      last_save_.path == path &&
      static_cast<std::size_t>(last_save_.stamp.size) < CRuleFile::kMaxJournaledBytes;
  std::vector<RangeChange> changes;
  bool journal = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return kIpfNotOpen;
    // The changes are taken under mutex_ so they match the list. The journal may grow only to
    // max(kMinJournal, list size) lines: e.g. 500 ranges with 495 lines already journaled force a
    // rewrite on 6 more changes unless kMinJournal is larger.
    journal = persis_.take_changes(changes) && appendable &&
              last_save_.journal_lines + changes.size() <= std::max(kMinJournal, persis_.size());
  }
  // Nothing to append: done if the file is still the one last written (a
  // look at the path, outside the list's lock). An append checks that on
  // the file it opens, so a change costs no look of its own.
  if (journal && changes.empty() && last_file_as_left(path)) return kIpfOk;
  // A failed append falls through to a whole rewrite, which also covers a file that changed since
  // the stamp was taken.
  if (journal && !changes.empty() && append_changes(path, changes)) return kIpfOk;
  return save_whole(path);
}

bool CIpRuleSet::last_file_as_left(const std::string& path) const {
  return FileStamp::of(path) == last_save_.stamp;
}

bool CIpRuleSet::append_changes(const std::string& path, const std::vector<RangeChange>& changes) {
  if (!CRuleFile::append(path, changes, last_save_.stamp, &last_save_.stamp))
    return false;  // rewrite whole
  last_save_.journal_lines += changes.size();
  return true;
}

int CIpRuleSet::save_whole(const std::string& path) {
  // Cleared first so a failed write leaves no path to append to, and the next save rewrites again.
  last_save_.path.clear();
  std::vector<rpc::IpScope> ranges;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return kIpfNotOpen;
    // The list written includes every change noted so far.
    std::vector<RangeChange> written;
    // The taken changes are dropped because the whole list written below already contains them.
    persis_.take_changes(written);
    try {
      ranges.reserve(persis_.size());
      for (const auto& item : persis_.entries())
        ranges.push_back(
            rpc::IpScope{CIpRangeMap::start_of(item.first), CIpRangeMap::end_of(item.first), 0});
    } catch (const std::bad_alloc&) {
      return kIpfNoMemory;
    }
  }
  // Before overwriting a file whose load dropped lines, a copy of it is kept; if that fails,
  // nothing is written.
  if (!keep_dropped_lines(path)) return kIpfIo;
  std::string error;
  if (CRuleFile::save(path, ranges, &error)) {
    last_save_.path = path;
    // The stamp of the file as written lets the next save detect outside changes.
    last_save_.stamp = FileStamp::of(path);
    last_save_.journal_lines = 0;
    return kIpfOk;
  }
  log_failure("IP过滤: 无法写入规则文件: " + error);
  return kIpfIo;
}

void CIpRuleSet::log_failure(const std::string& text) { FW_LOG_FAILURE(this, text.c_str()); }

void CIpRuleSet::set_loaded_file(const LoadedFile& file) {
  std::lock_guard<std::mutex> save_lock(save_mutex_);
  loaded_ = file;
}

// Runs with save_mutex_ held; add_scopes then takes mutex_, the same lock order save_persis uses.
bool CIpRuleSet::reread_loaded_file() {
  const CRuleFile::Contents contents = CRuleFile::load(loaded_.path);
  if (contents.unreadable) {
    log_failure("IP过滤: 规则文件仍无法读取, 不会覆盖它, 永久黑名单的修改未保存: " + loaded_.path +
                ": " + contents.error);
    return false;
  }
  CRuleFile::report(this, loaded_.path, contents);
  // Its ranges join the list as one batch: present persistent ones stay as
  // they are, a temporary one becomes persistent as the file says.
  unsigned int added = 0;
  // Only kIpfNotOpen aborts. Other failures, such as the entry cap, leave the remaining ranges
  // out, and added shows where it stopped.
  if (add_scopes(contents.ranges.data(), static_cast<unsigned int>(contents.ranges.size()),
                 added) == kIpfNotOpen)
    return false;
  loaded_.unreadable = false;
  // Ranges beyond the list's bound are in the copy kept before the rewrite.
  loaded_.lines_dropped = contents.lines_dropped() || added < contents.ranges.size();
  log_failure("IP过滤: 规则文件已可读取, 载入 " + std::to_string(contents.ranges.size()) +
              " 条: " + loaded_.path);
  return true;
}

bool CIpRuleSet::keep_dropped_lines(const std::string& path) {
  // Runs at most once per load, since the flag is cleared once a copy is kept.
  if (!loaded_.lines_dropped || loaded_.path != path) return true;
  std::string kept, error;
  if (!CRuleFile::keep_copy(path, kept, error)) {
    log_failure("IP过滤: 无法保留含格式错误行的规则文件, 不会覆盖它: " + error);
    return false;
  }
  loaded_.lines_dropped = false;
  if (!kept.empty()) log_failure("IP过滤: 规则文件含无法载入的行, 原文件保留为: " + kept);
  return true;
}

int CIpRuleSet::find_scope(rpc::IpScope* scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kIpfNotOpen;
  if (scope == nullptr) return kIpfBadArgument;
  const int64_t now = clock_();
  purge_locked(now);
  if (persis_.find(scope->start_ip, scope->end_ip) != nullptr) {
    scope->time_out = 0;
    return kIpfOk;
  }
  const CIpRangeMap::Entry* entry = temp_.find(scope->start_ip, scope->end_ip);
  if (entry == nullptr) return kIpfNotFound;
  const int64_t left_ms = entry->deadline_ms - now;
  // Remaining seconds rounded up, at least 1: 2300 ms left reports 3.
  scope->time_out = left_ms <= 1000 ? 1 : static_cast<uint32_t>((left_ms + 999) / 1000);
  return kIpfOk;
}

}  // namespace ipfilter
