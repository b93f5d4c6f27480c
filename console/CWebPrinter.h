// How `agentctl web` shows what the web server manager interface answered:
// the servers' status, virtual hosts and site directories as tables or one
// JSON object per line, what an action did, and failures with their code
// and a short meaning.
//
// Writes to the streams it was given, which must outlive it. Not
// thread-safe.
#ifndef CONSOLE_CWEBPRINTER_H_
#define CONSOLE_CWEBPRINTER_H_

#include <json/json.h>

#include <ostream>
#include <string>
#include <vector>

#include "frame/ec.h"

namespace console {

class CWebPrinter {
 public:
  enum Answer { kNo, kYes, kUnknown };

  // One line of `web status`. The interface names no program path, so none
  // is shown; an empty version is unknown.
  struct ServerState {
    std::string server;
    Answer found = kUnknown;
    std::string version;  // "v2.4 64-bit"
    Answer protection = kUnknown;
  };

  CWebPrinter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  CWebPrinter(const CWebPrinter&) = delete;
  CWebPrinter& operator=(const CWebPrinter&) = delete;

  // The meaning of a code of the web server manager (or of the layers
  // below it that a web command meets); empty for an unknown code.
  static std::string meaning(ec::EC code);
  // "0x98200000 (success)": the code and, when known, its meaning.
  static std::string describe(ec::EC code);

  void status(const std::vector<ServerState>& servers, bool json);
  // `hosts`: objects with ip, port, server_name and document_root.
  void vhosts(const std::string& server, const std::vector<Json::Value>& hosts, bool json);
  // `dirs`: objects with path and type.
  void sites(const std::vector<Json::Value>& dirs, bool json);

  // Prints on out that `what` was done, with the code the agent answered.
  void done(const std::string& what, ec::EC code);
  // Reports on err that `command` failed with `code`. Returns the
  // console's exit status for a failed call.
  int failure(const std::string& command, ec::EC code);

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace console

#endif  // CONSOLE_CWEBPRINTER_H_
