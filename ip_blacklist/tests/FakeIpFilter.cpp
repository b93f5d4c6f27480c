/*
 * Implements a scripted, mutex-guarded fake of the IP filter module and its rule set, reached
 * through fake_filter() and handed to the manager by ISecModelIpFilter::instance(). Tests script
 * statuses and query lists first. The manager under test then drives the rule-set methods, and
 * tests read back the recorded adds, saves, closes, releases and buffered queries. Adds, deletes
 * and clears work on one map keyed by start and end, while queries answer from separately scripted
 * lists. add_scope and save_persis pause after counting themselves in, so two unguarded callers
 * overlap and set overlapped().
 */
#include "ip_blacklist/tests/FakeIpFilter.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace blacklist_test {

namespace {
// Long enough for an unguarded second caller to run into the first.
const std::chrono::microseconds kCriticalPause(50);
}  // namespace

// A function-local static, so the whole test binary shares one instance built on first use; state
// carries over between tests unless reset() is called.
FakeIpFilter& fake_filter() {
  static FakeIpFilter filter;
  return filter;
}

void FakeIpFilter::reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Zero everywhere means every call succeeds until a test scripts otherwise.
  init_status_ = open_status_ = status_ = del_status_ = save_status_ = 0;
  entries_.clear();
  add_script_.clear();
  for (auto& list : lists_) list.clear();
  grow_ = 0;
  added_.clear();
  saves_.clear();
  buffered_queries_ = closes_ = releases_ = inside_ = 0;
  overlapped_ = false;
}

void FakeIpFilter::set_init_status(int status) {
  std::lock_guard<std::mutex> guard(mutex_);
  init_status_ = status;
}

void FakeIpFilter::set_open_status(int status) {
  std::lock_guard<std::mutex> guard(mutex_);
  open_status_ = status;
}

void FakeIpFilter::set_status(int status) {
  std::lock_guard<std::mutex> guard(mutex_);
  status_ = status;
  // Deletes follow the common status as well; a later set_del_status changes only deletes.
  del_status_ = status;
}

void FakeIpFilter::script_adds(std::deque<int> statuses) {
  std::lock_guard<std::mutex> guard(mutex_);
  add_script_ = std::move(statuses);
}

void FakeIpFilter::set_del_status(int status) {
  std::lock_guard<std::mutex> guard(mutex_);
  del_status_ = status;
}

void FakeIpFilter::set_save_status(int status) {
  std::lock_guard<std::mutex> guard(mutex_);
  save_status_ = status;
}

std::vector<rpc::IpScope> FakeIpFilter::entries() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<rpc::IpScope> out;
  // Rebuilds each scope from the map key (start, end) and value (time_out); std::map ordering
  // sorts the result by start, then end.
  for (const auto& entry : entries_)
    out.push_back(rpc::IpScope{entry.first.first, entry.first.second, entry.second});
  return out;
}

void FakeIpFilter::set_list(ListKind kind, std::vector<rpc::IpScope> list) {
  std::lock_guard<std::mutex> guard(mutex_);
  lists_[kind] = std::move(list);
}

void FakeIpFilter::grow_after_sizing(unsigned int extra) {
  std::lock_guard<std::mutex> guard(mutex_);
  grow_ = extra;
}

std::vector<rpc::IpScope> FakeIpFilter::added() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return added_;
}

std::vector<std::string> FakeIpFilter::saves() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return saves_;
}

int FakeIpFilter::buffered_queries() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return buffered_queries_;
}

int FakeIpFilter::closes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return closes_;
}

int FakeIpFilter::releases() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return releases_;
}

bool FakeIpFilter::overlapped() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return overlapped_;
}

int FakeIpFilter::init() {
  std::lock_guard<std::mutex> guard(mutex_);
  return init_status_;
}

int FakeIpFilter::open() {
  std::lock_guard<std::mutex> guard(mutex_);
  return open_status_;
}

int FakeIpFilter::close() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++closes_;
  return 0;
}

void FakeIpFilter::release() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++releases_;
}

int FakeIpFilter::common() {
  std::lock_guard<std::mutex> guard(mutex_);
  return status_;
}

void FakeIpFilter::enter() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The count is taken under the lock, but the sleep below runs outside it, so a second caller
    // can enter during the pause, see inside_ above 1 and set overlapped_.
    if (++inside_ > 1) overlapped_ = true;
  }
  std::this_thread::sleep_for(kCriticalPause);
}

void FakeIpFilter::leave() {
  std::lock_guard<std::mutex> guard(mutex_);
  --inside_;
}

int FakeIpFilter::add_scope(const rpc::IpScope* scope) {
  enter();
  std::lock_guard<std::mutex> guard(mutex_);
  // Counts the caller out in the same critical section that does the work.
  --inside_;
  int status = status_;
  // Scripted statuses are used one per call, front first: with script_adds({0, 22}), the first add
  // succeeds, the second answers 22 and later ones answer status_.
  if (!add_script_.empty()) {
    status = add_script_.front();
    add_script_.pop_front();
  }
  if (status == 0) {
    added_.push_back(*scope);
    // A repeated start and end overwrites the time-out instead of making a second entry, while
    // added_ still records both calls.
    entries_[std::make_pair(scope->start_ip, scope->end_ip)] = scope->time_out;
  }
  return status;
}

int FakeIpFilter::del_scope(const rpc::IpScope* scope) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Matches on start and end only; the request's time_out plays no part.
  if (del_status_ == 0) entries_.erase(std::make_pair(scope->start_ip, scope->end_ip));
  return del_status_;
}

int FakeIpFilter::add_scopes(const rpc::IpScope* scopes, unsigned int count,
                             unsigned int& added) {
  // On return, added holds the number that succeeded: with statuses {0, 22, 0} over three scopes,
  // it returns 22 with added = 1, and the third scope is never tried.
  for (added = 0; added < count; ++added) {
    const int status = add_scope(&scopes[added]);
    if (status != 0) return status;
  }
  return 0;
}

int FakeIpFilter::find_scope(rpc::IpScope* scope) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (status_ != 0) return status_;
  auto found = entries_.find(std::make_pair(scope->start_ip, scope->end_ip));
  // An absent range answers 2, but only after the common status has passed.
  if (found == entries_.end()) return 2;
  scope->time_out = found->second;
  return 0;
}

int FakeIpFilter::clear(ListKind kind) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (status_ != 0) return status_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const bool persistent = it->second == 0;
    // A time_out of 0 marks a persistent entry: kAll removes everything, kPersis removes only
    // time-out 0 and kTemp removes only nonzero time-outs.
    const bool goes = kind == kAll || (kind == kPersis) == persistent;
    // erase hands back the following iterator, so the loop never advances an erased one.
    it = goes ? entries_.erase(it) : std::next(it);
  }
  return 0;
}

int FakeIpFilter::save_persis(const char* path) {
  enter();
  std::lock_guard<std::mutex> guard(mutex_);
  --inside_;
  // Refused calls are recorded too, so tests can count attempts; a null path is kept as text.
  saves_.push_back(path != nullptr ? path : "(null)");
  if (path == nullptr || *path == '\0') return 22;
  return save_status_;
}

int FakeIpFilter::query(ListKind kind, void* buffer, unsigned int capacity, unsigned int& size) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (status_ != 0) return status_;
  std::vector<rpc::IpScope>& list = lists_[kind];
  // A size in bytes: three scopes need 3 * sizeof(rpc::IpScope).
  unsigned int needed = static_cast<unsigned int>(list.size() * sizeof(rpc::IpScope));
  size = needed;
  if (needed == 0) return 0;
  // A sizing call reports the needed bytes in size, then grows the list once by grow_ entries and
  // answers 32. A caller that allocates exactly size bytes therefore finds the list larger on its
  // next try.
  if (buffer == nullptr || capacity < needed) {
    for (unsigned int i = 0; i < grow_; ++i)
      list.push_back(rpc::IpScope{0x0B000000u + i, 0x0B000000u + i, 0});
    grow_ = 0;
    return 32;
  }
  // Counts only calls that filled a buffer.
  ++buffered_queries_;
  std::memcpy(buffer, list.data(), needed);
  return 0;
}

}  // namespace blacklist_test

// The link-time seam: the manager's module object is the fake.
ISecModelIpFilter* ISecModelIpFilter::instance() { return &blacklist_test::fake_filter(); }
