// `agentctl status [--text]`: the host's status (install directory, socket,
// plug-ins with their load and init results, registered object names, and
// the cloud center when its object is registered), asked of the host's own
// interface. The JSON object is printed as the host made it, on one line;
// --text prints the same as aligned "label: value" lines for a person.
//
// Problems go to `err`, one line each. Both streams and the factory must
// outlive the object. Not thread-safe.
#ifndef CONSOLE_CSTATUSCOMMAND_H_
#define CONSOLE_CSTATUSCOMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "frame/rpc.h"

namespace console {

class CStatusCommand {
 public:
  CStatusCommand(rpc::IRpcFactory& factory, std::ostream& out, std::ostream& err)
      : factory_(factory), out_(out), err_(err) {}
  CStatusCommand(const CStatusCommand&) = delete;
  CStatusCommand& operator=(const CStatusCommand&) = delete;

  // Runs the command given by `args` (the words after "status") against the
  // agent at `socket`. Returns the console's exit status: 0 the host
  // answered, 1 its answer cannot be read (or it refused), 2 a usage error
  // or an unreachable agent.
  int run(const std::string& socket, const std::vector<std::string>& args);

  // The text form of a status object. False when `json` does not have the
  // status's shape; `text` is then incomplete.
  static bool to_text(const std::string& json, std::string& text);

  static std::string usage();

 private:
  // The host's JSON text, or an exit status other than 0.
  int fetch(const std::string& socket, std::string& json);
  int problem(int status, const std::string& text);

  rpc::IRpcFactory& factory_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace console

#endif  // CONSOLE_CSTATUSCOMMAND_H_
