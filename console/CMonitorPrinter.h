// How `agentctl monitor` shows what the resource monitoring interface
// answered: tables with readable units (MiB/GiB, MB/s, percent, on/off) or
// one JSON object per line led by "resource", and failures with their code
// and meaning.
//
// Writes to the streams it was given, which must outlive it. Not
// thread-safe.
#ifndef CONSOLE_CMONITORPRINTER_H_
#define CONSOLE_CMONITORPRINTER_H_

#include <json/json.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "console/TypeNode.h"
#include "frame/ec.h"

namespace console {

class CMonitorPrinter {
 public:
  CMonitorPrinter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  CMonitorPrinter(const CMonitorPrinter&) = delete;
  CMonitorPrinter& operator=(const CMonitorPrinter&) = delete;

  // The 64-bit amounts of view and history records travel with their 32-bit
  // halves exchanged; puts them back in `value` (of type `type`, records or
  // arrays of them). Other values are left as they are.
  static void put_back_amounts(const TypeNode& type, Json::Value& value);

  // Prints `rows` (records of `type`): a table under the title `resource`,
  // or JSON lines.
  void records(const std::string& resource, const TypeNode& type,
               const std::vector<Json::Value>& rows, bool json);

  // Prints history `rows` (oldest first), only the newest `limit` of them
  // unless `limit` is 0. The table ends with a line saying how many rows
  // are shown of the rows the reply held.
  void history(const std::string& resource, const TypeNode& type, std::vector<Json::Value> rows,
               std::size_t limit, bool json);

  // Reports on err that `method` answered the failure `code`, with the
  // code's meaning when it has a known one. Returns the console's exit
  // status for a failed call.
  int failure(const std::string& method, ec::EC code);

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace console

#endif  // CONSOLE_CMONITORPRINTER_H_
