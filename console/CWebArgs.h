// The arguments of `agentctl web ...`: which web server command one command
// line asks for, for which server, with which site directories. See usage()
// for the accepted forms.
//
// Stateless; safe from several threads.
#ifndef CONSOLE_CWEBARGS_H_
#define CONSOLE_CWEBARGS_H_

#include <string>
#include <vector>

namespace console {

class CWebArgs {
 public:
  enum Verb {
    kHelp,
    kStatus,
    kVhosts,
    kInstall,
    kUninstall,
    kRestart,
    kReload,
    kSitesGet,
    kSitesSet
  };

  // One site directory to scan and the number kept with it.
  struct SiteDir {
    std::string path;
    unsigned int type = 0;
  };

  struct Action {
    Verb verb = kHelp;
    bool json = false;          // status, vhosts and sites-dir get
    std::string server;         // "apache", "nginx", "tomcat" or "other"
    std::vector<SiteDir> dirs;  // sites-dir set; empty clears the list
  };

  static const char kInterface[];

  // Reads the arguments after "web". False with `error` for an unknown
  // command, server or option, a server the command does not serve, --json
  // on a command without a JSON form, a missing or extra word, an empty
  // path, or a type above 4294967295.
  static bool parse(const std::vector<std::string>& args, Action& out, std::string& error);

  // The interface method that carries out `action`; empty for kHelp,
  // kStatus (several calls) and kSitesSet (batched calls).
  static std::string method_of(const Action& action);

  static std::string usage();
};

}  // namespace console

#endif  // CONSOLE_CWEBARGS_H_
