// The arguments of `agentctl monitor ...`: which resource monitoring
// command one command line asks for. See usage() for the accepted forms.
//
// Stateless; safe from several threads.
#ifndef CONSOLE_CMONITORARGS_H_
#define CONSOLE_CMONITORARGS_H_

#include <map>
#include <string>
#include <vector>

namespace console {

class CMonitorArgs {
 public:
  enum Verb { kHelp, kPowerShow, kPowerSet, kConfigGet, kConfigSet, kNow, kHistory };

  struct Action {
    Verb verb = kHelp;
    bool json = false;
    bool on = false;       // kPowerSet
    std::string resource;  // "cpu", "mem", "net", "disk" for config and history
    std::string disk_id;   // config set disk: --id
    // config set: record field name -> new value (power as 0 or 1).
    std::map<std::string, unsigned int> fields;
    std::size_t limit = 0;  // history: 0 shows every row
  };

  static const char kInterface[];

  // Reads the arguments after "monitor". False with `error` for an unknown
  // command, resource or option, an option the resource has no field for,
  // a value that is not a number from 0 to 4294967295, or a missing value.
  static bool parse(const std::vector<std::string>& args, Action& out, std::string& error);

  static std::string usage();
};

}  // namespace console

#endif  // CONSOLE_CMONITORARGS_H_
