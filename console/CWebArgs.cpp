/*
 * Parses the words after "web" into a CWebArgs::Action and names the agent method for it. parse
 * first separates options from words, honouring --help, --json and a "--" that ends options.
 * parse_words then dispatches on the first word to check each verb's server or site-directory
 * arguments. --json is vetted only afterwards, once the verb is known, and method_of turns the
 * verb and server into the interface's method name.
 */
#include "console/CWebArgs.h"

#include <cstdint>
#include <limits>

#include "console/decimal.h"

namespace console {

const char CWebArgs::kInterface[] = "IWebServerManager";

namespace {

const char kAllServers[] = "apache, nginx, tomcat or other";
const char kListedServers[] = "apache, nginx or tomcat";

bool fail(const std::string& text, std::string& error) {
  error = text;
  return false;
}

// "other" is accepted only where the caller allows it: install, uninstall and restart, but not
// vhosts.
bool is_server(const std::string& word, bool other_too) {
  return word == "apache" || word == "nginx" || word == "tomcat" || (other_too && word == "other");
}

// Digits only, at most the largest u32.
bool parse_type(const std::string& text, unsigned int& out) {
  std::uint64_t value = 0;
  if (!parse_decimal(text, std::numeric_limits<std::uint32_t>::max(), value)) return false;
  out = static_cast<unsigned int>(value);
  return true;
}

// PATH[:TYPE]: a number after the last colon is the type; without one the
// whole word is the path and the type is 0.
bool parse_dir(const std::string& word, CWebArgs::SiteDir& out, std::string& error) {
  out = CWebArgs::SiteDir();
  out.path = word;
  // Only the last colon counts, so "/srv/a:b:2" gives path "/srv/a:b" with type 2, while
  // "/srv/a:b" or "/srv/www:" stays a whole path with type 0.
  const std::string::size_type colon = word.rfind(':');
  if (colon != std::string::npos) {
    const std::string type = word.substr(colon + 1);
    if (!type.empty() && type.find_first_not_of("0123456789") == std::string::npos) {
      if (!parse_type(type, out.type))
        return fail("the type of \"" + word + "\" is above 4294967295", error);
      out.path = word.substr(0, colon);
    }
  }
  // An empty path, as from ":5" or an empty word, is refused.
  if (out.path.empty()) return fail("\"" + word + "\" has an empty path", error);
  return true;
}

// VERB SERVER, with SERVER one of those the verb serves.
bool parse_server(const std::vector<std::string>& w, bool other_too, const char* servers,
                  CWebArgs::Action& out, std::string& error) {
  // Requires exactly the verb and one server; "vhosts other" or an extra word fails with the list
  // of servers the verb serves.
  if (w.size() != 2 || !is_server(w[1], other_too))
    return fail(w[0] + " needs one of " + servers, error);
  out.server = w[1];
  return true;
}

bool parse_sites(const std::vector<std::string>& w, CWebArgs::Action& out, std::string& error) {
  if (w.size() >= 2 && w[1] == "get") {
    out.verb = CWebArgs::kSitesGet;
    return w.size() == 2 || fail("sites-dir get takes no arguments", error);
  }
  if (w.size() >= 2 && w[1] == "set") {
    out.verb = CWebArgs::kSitesSet;
    // Each word is one directory. No words after set gives an empty list, which parses and
    // replaces the whole list.
    for (std::size_t i = 2; i < w.size(); ++i) {
      CWebArgs::SiteDir dir;
      if (!parse_dir(w[i], dir, error)) return false;
      out.dirs.push_back(dir);
    }
    return true;
  }
  return fail("sites-dir needs get or set", error);
}

bool parse_words(const std::vector<std::string>& w, CWebArgs::Action& out, std::string& error) {
  // No words leaves the default Action, which is the help case.
  if (w.empty()) return true;  // help
  const std::string& verb = w[0];
  if (verb == "status") {
    out.verb = CWebArgs::kStatus;
    return w.size() == 1 || fail("status takes no arguments", error);
  }
  if (verb == "vhosts") {
    out.verb = CWebArgs::kVhosts;
    return parse_server(w, false, kListedServers, out, error);
  }
  if (verb == "install" || verb == "uninstall" || verb == "restart") {
    // One server check serves install, uninstall and restart; the verb is fixed from the word
    // first.
    out.verb = verb == "install"     ? CWebArgs::kInstall
               : verb == "uninstall" ? CWebArgs::kUninstall
                                     : CWebArgs::kRestart;
    return parse_server(w, true, kAllServers, out, error);
  }
  if (verb == "reload") {
    out.verb = CWebArgs::kReload;
    if (w.size() == 2 && w[1] == "nginx") {
      out.server = w[1];
      return true;
    }
    return fail("reload serves only nginx", error);
  }
  if (verb == "sites-dir") return parse_sites(w, out, error);
  return fail("unknown web command \"" + verb + "\"", error);
}

}  // namespace

bool CWebArgs::parse(const std::vector<std::string>& args, Action& out, std::string& error) {
  // Reset first, so a failed parse never leaves fields from an earlier call.
  out = Action();
  std::vector<std::string> words;
  bool json = false;
  bool options_end = false;
  for (const std::string& arg : args) {
    // --help before "--" discards everything parsed so far and returns the default Action for
    // help, even if other words are invalid.
    if (!options_end && (arg == "--help" || arg == "-h")) {
      out = Action();
      return true;
    }
    if (!options_end && arg == "--json") {
      json = true;
    } else if (!options_end && arg == "--") {
      options_end = true;  // what follows are paths, even those led by '-'
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option \"" + arg + "\"", error);
    } else {
      words.push_back(arg);
    }
  }
  if (!parse_words(words, out, error)) return false;
  // Checked after the verb is known because --json may come before it; only the listing verbs
  // print JSON.
  if (json && out.verb != kStatus && out.verb != kVhosts && out.verb != kSitesGet)
    return fail("--json is only for status, vhosts and sites-dir get", error);
  out.json = json;
  return true;
}

// Built from the verb and the server: vhosts nginx gives "enum_nginx_virtual_host" and restart
// other gives "restart_other_server". Verbs not listed, such as status and sites-dir set, get an
// empty string.
std::string CWebArgs::method_of(const Action& action) {
  const std::string& s = action.server;
  switch (action.verb) {
    case kVhosts:
      return "enum_" + s + "_virtual_host";
    case kInstall:
      return "install_" + s + "_module";
    case kUninstall:
      return "uninstall_" + s + "_module";
    case kRestart:
      return "restart_" + s + "_server";
    case kReload:
      return "reload_nginx_plugin";
    case kSitesGet:
      return "get_sites_dir";
    default:
      return std::string();
  }
}

std::string CWebArgs::usage() {
  return "usage: agentctl web status [--json]\n"
         "       agentctl web vhosts apache|nginx|tomcat [--json]\n"
         "       agentctl web install|uninstall|restart apache|nginx|tomcat|other\n"
         "       agentctl web reload nginx\n"
         "       agentctl web sites-dir get [--json]\n"
         "       agentctl web sites-dir set [--] [PATH[:TYPE] ...]\n"
         "\n"
         "  status     each web server: found or not, version and architecture,\n"
         "             protection installed or not; \"-\" where the agent cannot tell\n"
         "             (the agent names no program paths, so path is always \"-\")\n"
         "  vhosts     the virtual hosts of one server: ip, port, server_name,\n"
         "             document_root\n"
         "  install    put the protection module into the server's configuration\n"
         "  uninstall  take it out again\n"
         "  restart    restart the server\n"
         "  reload     look for the running nginx again and store what is found\n"
         "  sites-dir  the site directories to scan: get lists them with their types;\n"
         "             set replaces the whole list (no PATH clears it); TYPE is a\n"
         "             number kept with the directory, 0 when left out; \"--\" lets\n"
         "             paths that begin with '-' follow\n"
         "\n"
         "  --json     one JSON object per line instead of a table\n"
         "\n"
         "install, uninstall, restart, reload and sites-dir set print what they did\n"
         "and the agent's result code with its meaning; on failure the code and its\n"
         "meaning go to standard error and the exit status is 1.\n";
}

}  // namespace console
