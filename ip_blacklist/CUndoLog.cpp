/*
 * Records what the rule set held before a change and puts it back on undo. note() looks up one
 * range with find_scope and keeps the entry found together with whether it was present.
 * note_persistent_list() copies the whole persistent list as present entries, sizing its buffer
 * with a first query that passes no buffer. undo() replays the notes from the last to the first,
 * so a range noted twice ends as it was first seen, and then empties the log.
 */
#include "ip_blacklist/CUndoLog.h"

#include <cstring>
#include <memory>
#include <new>

namespace rpc {

bool CUndoLog::note(const IpScope& scope, IpScope* found) {
  IpScope entry = scope;
  // find_scope overwrites entry with the stored one, its time-out included, when the range is
  // present.
  const bool present = rules_.find_scope(&entry) == ipfilter::kIpfOk;
  before_.push_back(Before{entry, present});
  if (found != nullptr) *found = entry;
  return present;
}

int CUndoLog::note_persistent_list() {
  unsigned int size = 0;
  int status = rules_.query_persis(nullptr, 0, size);
  // kIpfOk from the sizing call means the list is empty and there is nothing to note.
  if (status == ipfilter::kIpfOk) return status;  // empty
  if (status != ipfilter::kIpfBufferTooSmall) return status;
  // Only this caller changes the persistent list while it holds the
  // manager's lock, so the size holds for the second call.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
  if (!buffer) return ipfilter::kIpfNoMemory;
  unsigned int used = 0;
  status = rules_.query_persis(buffer.get(), size, used);
  if (status != ipfilter::kIpfOk) return status;
  if (used > size) return ipfilter::kIpfBufferTooSmall;
  // A trailing partial record is dropped; with 12-byte records, used 36 gives 3 entries.
  const std::size_t count = used / sizeof(IpScope);
  try {
    // Reserving first means the push_back calls below cannot throw.
    before_.reserve(before_.size() + count);
  } catch (const std::bad_alloc&) {
    return ipfilter::kIpfNoMemory;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Before entry{IpScope{0, 0, 0}, true};
    std::memcpy(&entry.scope, buffer.get() + i * sizeof(IpScope), sizeof(IpScope));
    before_.push_back(entry);
  }
  return ipfilter::kIpfOk;
}

int CUndoLog::undo() {
  int refused = 0;
  for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
    const int status = it->present ? rules_.add_scope(&it->scope) : rules_.del_scope(&it->scope);
    // A range that was absent before and is already gone again does not count as refused.
    if (status != ipfilter::kIpfOk && !(status == ipfilter::kIpfNotFound && !it->present))
      ++refused;
  }
  before_.clear();
  return refused;
}

}  // namespace rpc
