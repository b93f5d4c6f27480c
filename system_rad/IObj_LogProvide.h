// Display names of the agent's log types, as the log output shows them.
#ifndef SYSTEM_RAD_IOBJ_LOGPROVIDE_H_
#define SYSTEM_RAD_IOBJ_LOGPROVIDE_H_

#include <string>

class IObj_LogProvide {
 public:
  // The display name (GBK) of a log category and subtype; "未定义此类型" for
  // every pair that has none. The resource monitor uses category 60.
  static std::string get_log_dispaly_type(const int& category, const int& subtype);
};

#endif  // SYSTEM_RAD_IOBJ_LOGPROVIDE_H_
