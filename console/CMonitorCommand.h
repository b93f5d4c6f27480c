// `agentctl monitor ...`: the resource monitoring commands, each one call
// (or, for `now`, four calls) of the agent's ISystemResourcesAnomalyDetection
// interface over the console's socket, typed by the signatures the agent
// publishes.
//
// Prints a table by default and one JSON object per line with --json.
// Amounts are shown as they are: the interface's exchanged 32-bit halves
// are put back. Problems go to `err`, one line each. Both streams and the
// factory must outlive the object. Not thread-safe.
#ifndef CONSOLE_CMONITORCOMMAND_H_
#define CONSOLE_CMONITORCOMMAND_H_

#include <json/json.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/CMethodCaller.h"
#include "console/CMonitorArgs.h"
#include "console/CMonitorPrinter.h"
#include "console/TypeNode.h"
#include "frame/rpc.h"

namespace console {

class CMonitorCommand {
 public:
  CMonitorCommand(rpc::IRpcFactory& factory, std::ostream& out, std::ostream& err)
      : out_(out),
        caller_(factory, err, CMonitorArgs::kInterface, "system_rad"),
        printer_(out, err) {}
  CMonitorCommand(const CMonitorCommand&) = delete;
  CMonitorCommand& operator=(const CMonitorCommand&) = delete;

  // Runs the command given by `args` (the words after "monitor") against
  // the agent at `socket`. Returns the console's exit status: 0 success, 1
  // the agent refused or failed, 2 a usage error or an unreachable agent.
  int run(const std::string& socket, const std::vector<std::string>& args);

 private:
  // One output of a call: its value (amounts already put back) and type.
  typedef CMethodCaller::Result Result;

  int power(const CMonitorArgs::Action& action);
  int config_get(const CMonitorArgs::Action& action);
  int config_set(const CMonitorArgs::Action& action);
  int now(const CMonitorArgs::Action& action);
  int history(const CMonitorArgs::Action& action);

  // Calls `method` with `inputs` (JSON typed by the signature); on success
  // `results` holds its outputs. An exit status; failures are reported,
  // except a failure code the agent answered when `failure` is given: that
  // code is stored there for the caller to judge. `input_type`, when given,
  // receives the type of the method's first input.
  int invoke(const std::string& method, const std::vector<Json::Value>& inputs,
             std::vector<Result>& results, ec::EC* failure = nullptr,
             TypeNode* input_type = nullptr);

  std::ostream& out_;
  CMethodCaller caller_;
  CMonitorPrinter printer_;
};

}  // namespace console

#endif  // CONSOLE_CMONITORCOMMAND_H_
