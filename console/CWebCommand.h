// `agentctl web ...`: the web server commands, each one or more calls of the
// agent's IWebServerManager interface over the console's socket, typed by
// the signatures the agent publishes (see CWebArgs::usage).
//
// Listings hold the records of every reply of their call, intermediate
// replies included. Problems go to `err`, one line each. Both streams and
// the factory must outlive the object. Not thread-safe.
#ifndef CONSOLE_CWEBCOMMAND_H_
#define CONSOLE_CWEBCOMMAND_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "console/CMethodCaller.h"
#include "console/CWebArgs.h"
#include "console/CWebPrinter.h"
#include "frame/rpc.h"

namespace console {

class CWebCommand {
 public:
  // One call that sets site directories: the dirs [begin, end) of the list,
  // sent with set_sites_dir when `mode` is kWholeList, else with
  // set_sites_dir2 and that mode (0 starts a list, 1 adds to it, 2 adds and
  // writes it).
  struct Batch {
    std::size_t begin;
    std::size_t end;
    int mode;
  };
  static const int kWholeList = -1;
  // A batch holds at most this many dirs, and its paths with a generous
  // allowance for each record's framing stay within kBatchBytes, well below
  // the agent's request limit.
  static const std::size_t kBatchDirs = 100;
  static const std::size_t kBatchBytes = 60000;
  static const std::size_t kDirAllowance = 64;

  CWebCommand(rpc::IRpcFactory& factory, std::ostream& out, std::ostream& err)
      : out_(out),
        caller_(factory, err, CWebArgs::kInterface, "web_server_manager"),
        printer_(out, err) {}
  CWebCommand(const CWebCommand&) = delete;
  CWebCommand& operator=(const CWebCommand&) = delete;

  // Runs the command given by `args` (the words after "web") against the
  // agent at `socket`. Returns the console's exit status: 0 success, 1 the
  // agent refused or failed, 2 a usage error or an unreachable agent.
  int run(const std::string& socket, const std::vector<std::string>& args);

  // The calls that set `dirs`, in order. An empty list is one call of
  // set_sites_dir with no dirs, which clears the list.
  static std::vector<Batch> plan_batches(const std::vector<CWebArgs::SiteDir>& dirs);

 private:
  int status(const CWebArgs::Action& action);
  int vhosts(const CWebArgs::Action& action);
  int act(const CWebArgs::Action& action);
  int sites_get(const CWebArgs::Action& action);
  int sites_set(const CWebArgs::Action& action);
  // Calls `method`. On a failure code the agent answered, reports it as the
  // failure of `command_` with its meaning. With `output` given, a success
  // must carry one output of that kind, else it is reported as a signature
  // this console does not expect.
  int invoke(const std::string& method, const std::vector<Json::Value>& inputs,
             std::vector<CMethodCaller::Result>& results, ec::EC& failure,
             const TypeNode::Kind* output = nullptr);
  int invoke(const std::string& method, const std::vector<Json::Value>& inputs,
             std::vector<CMethodCaller::Result>& results, TypeNode::Kind output);

  std::ostream& out_;
  CMethodCaller caller_;
  CWebPrinter printer_;
  std::string command_;  // "web install apache", for messages
};

}  // namespace console

#endif  // CONSOLE_CWEBCOMMAND_H_
