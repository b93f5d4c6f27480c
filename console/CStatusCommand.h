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
  // answered and every plug-in is up (see every_plugin_up), 1 a plug-in is
  // not up, or the answer cannot be read (or the host refused), 2 a usage
  // error or an unreachable agent. The status is printed whenever it has
  // the right shape, also when the exit status is 1, so monitoring scripts
  // can show why.
  int run(const std::string& socket, const std::vector<std::string>& args);

  // True when every plug-in in the status `json` loaded and each of its
  // entries returned a success code from init. A host that tried no
  // plug-in is up. False for text without the status's plug-in shape.
  static bool every_plugin_up(const std::string& json);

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
