// Runs one of the console's commands the way agentctl does, with its
// output and error streams kept for the test to read.
#ifndef CONSOLE_TESTS_COMMANDOUTCOME_H_
#define CONSOLE_TESTS_COMMANDOUTCOME_H_

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/CRpcService.h"

namespace console {

struct CommandOutcome {
  int status = -1;  // the command's exit status
  std::string out;
  std::string err;
};

// `Command` is made from a request factory and the two streams, and run on
// `args` (the words after its name) against the agent at `socket`.
template <class Command>
CommandOutcome run_command(const std::string& socket, const std::vector<std::string>& args) {
  rpc::CRpcService service;
  std::ostringstream out;
  std::ostringstream err;
  CommandOutcome run;
  run.status = Command(*service.factory(), out, err).run(socket, args);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace console

#endif  // CONSOLE_TESTS_COMMANDOUTCOME_H_
