// What a change of the blacklist replaced, so that it can be taken back when
// the rule file could not be saved: a persistent change is only ever
// acknowledged once it is on disk, and one that is not leaves the filter as
// it was before the call.
//
// Not thread-safe: one object per call, used under the manager's lock so
// that nothing else changes the persistent list between the change, the
// save and the undo.
#ifndef IP_BLACKLIST_CUNDOLOG_H_
#define IP_BLACKLIST_CUNDOLOG_H_

#include <vector>

#include "ip_blacklist/IpScopeRecord.h"
#include "platform/ipfilter/ISecModelIpFilter.h"

namespace rpc {

class CUndoLog {
 public:
  // `rules` must outlive the log.
  explicit CUndoLog(IIpRuleSet& rules) : rules_(rules) {}
  CUndoLog(const CUndoLog&) = delete;
  CUndoLog& operator=(const CUndoLog&) = delete;

  // Notes what the filter holds for the range of `scope` (start and end)
  // before it is changed. Returns the entry found, as find_scope gives it.
  bool note(const IpScope& scope, IpScope* found = nullptr);
  // Notes every entry of the persistent list before it is cleared. The
  // query's status, or kIpfNoMemory: anything but kIpfOk means the list
  // could not be noted, and the clear must not go ahead.
  int note_persistent_list();

  // Puts every noted range back as it was, the last noted first: present
  // ones are added again with their time-out then, absent ones removed.
  // Returns how many of these steps the filter refused.
  int undo();

 private:
  struct Before {
    IpScope scope;  // time_out: 0 persistent, else seconds that were left
    bool present;
  };

  IIpRuleSet& rules_;
  std::vector<Before> before_;
};

}  // namespace rpc

#endif  // IP_BLACKLIST_CUNDOLOG_H_
