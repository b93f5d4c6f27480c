// Calls the methods of one interface of the agent over one connection,
// typed by the signatures the agent publishes in its directory: the request
// path that every command family built on named methods shares.
//
// A method's outputs come back as JSON values with their types. An array
// output holds the elements of every reply of the call, intermediate ones
// included, in arrival order; any other output is the final reply's.
//
// Problems of the connection, the directory, the signature or the reply
// are reported on `err`, one line each. A failure code the agent answers
// is not reported here: it is handed to the caller, which knows what the
// code means for its command. The factory and the stream must outlive the
// object. Not thread-safe.
#ifndef CONSOLE_CMETHODCALLER_H_
#define CONSOLE_CMETHODCALLER_H_

#include <json/json.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/CAgentClient.h"
#include "console/CDirectory.h"
#include "console/TypeNode.h"
#include "frame/ec.h"
#include "frame/rpc.h"

namespace console {

class CMethodCaller {
 public:
  // One output of a call: its value and its type.
  struct Result {
    Json::Value value;
    TypeNode type;
  };

  // `iface` is the interface whose methods are called; `plugin` names the
  // plug-in that brings it, for the message when the agent lacks it.
  CMethodCaller(rpc::IRpcFactory& factory, std::ostream& err, const std::string& iface,
                const std::string& plugin)
      : factory_(factory), err_(err), iface_(iface), plugin_(plugin) {}
  CMethodCaller(const CMethodCaller&) = delete;
  CMethodCaller& operator=(const CMethodCaller&) = delete;

  // Connects to the agent at `socket` and loads its directory. The
  // console's exit status: 0, 1 when the directory cannot be had, 2 when the
  // agent cannot be reached.
  int open(const std::string& socket);

  // Calls `method` with `inputs` (JSON typed by the method's signature).
  // Returns the console's exit status. On 0, `results` holds one entry per
  // output. When a reply carries a failure code (the first one, should an
  // intermediate reply fail) the status is 1 and `failure` holds the code;
  // for every other failure `failure` is 0 and the problem has been
  // reported. `input_type`, when given, receives the type of the first
  // input.
  int invoke(const std::string& method, const std::vector<Json::Value>& inputs,
             std::vector<Result>& results, ec::EC& failure, TypeNode* input_type = nullptr);

  // The code of the last call's final reply, or of its first failing reply;
  // 0 when no reply was read.
  ec::EC last_code() const { return last_code_; }

  // Writes "agentctl: <text>" on err; returns `status`.
  int problem(int status, const std::string& text);

 private:
  // Adds the outputs of one readable reply to `values` (one per output).
  // False when the reply does not hold them.
  bool gather(rpc::IReply& reply, const Signature& signature, std::vector<Json::Value>& values);

  rpc::IRpcFactory& factory_;
  std::ostream& err_;
  const std::string iface_;
  const std::string plugin_;
  CAgentClient client_;
  CDirectory directory_;
  ec::EC last_code_ = 0;
};

}  // namespace console

#endif  // CONSOLE_CMETHODCALLER_H_
