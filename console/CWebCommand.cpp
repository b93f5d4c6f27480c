/*
 * Carries out `agentctl web` commands: run() reads the words with CWebArgs, prints help without
 * touching the agent, and otherwise opens the caller on the socket and hands the action to one
 * handler per verb. Handlers call interface methods through the two invoke() overloads, which
 * check the kind of output a success carries and report failure codes the agent answered, then
 * pass the values to CWebPrinter. status() probes each server in kProbes and keeps going after
 * answered failures, while sites_set() sends the directory list in the batches plan_batches()
 * plans. run() sets command_ first, and every message uses it.
 */
#include "console/CWebCommand.h"

#include "console/CConsole.h"
#include "web_server_manager_rpc/WebCodes.h"

namespace console {

namespace {

// How `web status` asks about one server. The other servers have no
// version method.
struct Probe {
  // Name shown in the status row.
  const char* server;
  // Null when the server has no version method; its found and version then stay unknown.
  const char* version_method;
  // The code that means "absent" rather than a failure, so status() shows found "no" without an
  // error line.
  ec::EC not_found;  // the version method's answer for a server not found
  const char* protection_method;
};

// Status rows follow this order.
const Probe kProbes[] = {
    {"apache", "get_apache_version", ec::kWebNoApacheVersion, "is_apache_filter_install"},
    {"nginx", "get_nginx_version", ec::kWebNoNginxVersion, "is_nginx_filter_install"},
    {"tomcat", "get_tomcat_version", ec::kWebNoTomcatVersion, "is_tomcat_filter_install"},
    {"other", nullptr, 0, "is_other_filter_install"},
};

// Only act() calls this, and run() sends act() every verb except help, status, vhosts and the two
// sites verbs, so in practice the default case is kReload.
std::string what_was_done(const CWebArgs::Action& action) {
  switch (action.verb) {
    case CWebArgs::kInstall:
      return "installed the protection module in " + action.server;
    case CWebArgs::kUninstall:
      return "removed the protection module from " + action.server;
    case CWebArgs::kRestart:
      return "restarted " + action.server;
    default:
      return "looked for the running nginx again and stored what was found";
  }
}

// Array of {path, type} objects for dirs [begin, end). When begin equals end the array is empty,
// which is what set_sites_dir receives to clear the list.
Json::Value dirs_json(const std::vector<CWebArgs::SiteDir>& dirs, std::size_t begin,
                      std::size_t end) {
  Json::Value list(Json::arrayValue);
  for (std::size_t i = begin; i < end; ++i) {
    Json::Value dir(Json::objectValue);
    dir["path"] = dirs[i].path;
    dir["type"] = dirs[i].type;
    list.append(dir);
  }
  return list;
}

}  // namespace

int CWebCommand::run(const std::string& socket, const std::vector<std::string>& args) {
  // Rebuilt from the words for messages: {"install", "apache"} gives "web install apache".
  command_ = "web";
  for (const std::string& arg : args) command_ += " " + arg;
  CWebArgs::Action action;
  std::string error;
  // A bad command line fails with the usage status before any connection is tried, so it needs no
  // running agent.
  if (!CWebArgs::parse(args, action, error))
    return caller_.problem(CConsole::kExitUsage, error + " (see agentctl web --help)");
  if (action.verb == CWebArgs::kHelp) {
    out_ << CWebArgs::usage();
    return CConsole::kExitOk;
  }
  // open() reports its own failure, so its status is returned unchanged; handlers run only on an
  // open connection.
  int status = caller_.open(socket);
  if (status != CConsole::kExitOk) return status;
  switch (action.verb) {
    case CWebArgs::kStatus:
      status = this->status(action);
      break;
    case CWebArgs::kVhosts:
      status = vhosts(action);
      break;
    case CWebArgs::kSitesGet:
      status = sites_get(action);
      break;
    case CWebArgs::kSitesSet:
      status = sites_set(action);
      break;
    default:
      status = act(action);
      break;
  }
  out_.flush();
  return status;
}

int CWebCommand::status(const CWebArgs::Action& action) {
  std::vector<CWebPrinter::ServerState> servers;
  int worst = CConsole::kExitOk;
  for (const Probe& probe : kProbes) {
    CWebPrinter::ServerState state;
    state.server = probe.server;
    std::vector<CMethodCaller::Result> results;
    ec::EC failure = 0;
    if (probe.version_method != nullptr) {
      const TypeNode::Kind text = TypeNode::kString;
      int status = invoke(probe.version_method, {}, results, failure, &text);
      if (status == CConsole::kExitOk) {
        state.version = results.at(0).value.asString();
        // While nothing was found the stored version and architecture are
        // empty, and Apache's answer is then "v " alone.
        bool known = state.version.find_first_not_of("v ") != std::string::npos;
        state.found = known ? CWebPrinter::kYes : CWebPrinter::kNo;
        if (!known) state.version.clear();
      } else if (failure == probe.not_found) {
        state.found = CWebPrinter::kNo;
      } else if (failure != 0) {
        worst = printer_.failure(command_ + ": " + probe.version_method, failure);
      } else {
        // A non-ok status with no answered code was reported by the caller or by the output check,
        // so the table is not printed.
        return status;  // already reported; the connection may be gone
      }
    }
    const TypeNode::Kind flag = TypeNode::kBool;
    // Asked even when the version call failed, so protection can still be shown.
    int status = invoke(probe.protection_method, {}, results, failure, &flag);
    if (status == CConsole::kExitOk) {
      state.protection = results.at(0).value.asBool() ? CWebPrinter::kYes : CWebPrinter::kNo;
    } else if (failure != 0) {
      worst = printer_.failure(command_ + ": " + probe.protection_method, failure);
    } else {
      return status;
    }
    servers.push_back(state);
  }
  // The table is printed even after answered failures; worst then makes the exit status 1.
  printer_.status(servers, action.json);
  return worst;
}

int CWebCommand::vhosts(const CWebArgs::Action& action) {
  std::vector<CMethodCaller::Result> results;
  int status = invoke(CWebArgs::method_of(action), {}, results, TypeNode::kArray);
  if (status != CConsole::kExitOk) return status;
  const Json::Value& hosts = results.at(0).value;
  // The array's elements are copied out for the printer, so every record of the reply is listed.
  printer_.vhosts(action.server, std::vector<Json::Value>(hosts.begin(), hosts.end()), action.json);
  return CConsole::kExitOk;
}

int CWebCommand::act(const CWebArgs::Action& action) {
  std::vector<CMethodCaller::Result> results;
  int status = invoke(CWebArgs::method_of(action), {}, results, TypeNode::kBool);
  if (status != CConsole::kExitOk) return status;
  // A success code with a false answer is still a failure, reported with the code the agent sent.
  if (!results.at(0).value.asBool()) {
    return caller_.problem(CConsole::kExitFailed, command_ + ": the agent answered " +
                                                      CWebPrinter::describe(caller_.last_code()) +
                                                      " but says it was not done");
  }
  printer_.done(what_was_done(action), caller_.last_code());
  return CConsole::kExitOk;
}

int CWebCommand::sites_get(const CWebArgs::Action& action) {
  std::vector<CMethodCaller::Result> results;
  int status = invoke(CWebArgs::method_of(action), {}, results, TypeNode::kArray);
  if (status != CConsole::kExitOk) return status;
  const Json::Value& dirs = results.at(0).value;
  printer_.sites(std::vector<Json::Value>(dirs.begin(), dirs.end()), action.json);
  return CConsole::kExitOk;
}

// Batches go out in order and the loop stops at the first failure, so batches already sent stay
// applied. For 3 dirs the message is "set 3 site directories in 1 call".
int CWebCommand::sites_set(const CWebArgs::Action& action) {
  const std::vector<Batch> batches = plan_batches(action.dirs);
  for (const Batch& batch : batches) {
    std::vector<CMethodCaller::Result> none;
    std::vector<Json::Value> inputs = {dirs_json(action.dirs, batch.begin, batch.end)};
    // set_sites_dir takes the list alone; set_sites_dir2 also takes the mode as a second input.
    if (batch.mode != kWholeList) inputs.push_back(Json::Value(static_cast<unsigned>(batch.mode)));
    const std::string method = batch.mode == kWholeList ? "set_sites_dir" : "set_sites_dir2";
    ec::EC failure = 0;
    int status = invoke(method, inputs, none, failure);
    // Checked before status so that an answered code is described, not just counted.
    if (failure != 0) return printer_.failure(command_, failure);
    if (status != CConsole::kExitOk) return status;
  }
  const std::size_t count = action.dirs.size();
  printer_.done(count == 0
                    ? std::string("cleared the site directories")
                    : "set " + std::to_string(count) + " site director" +
                          (count == 1 ? "y" : "ies") + " in " + std::to_string(batches.size()) +
                          " call" + (batches.size() == 1 ? "" : "s"),
                caller_.last_code());
  return CConsole::kExitOk;
}

int CWebCommand::invoke(const std::string& method, const std::vector<Json::Value>& inputs,
                        std::vector<CMethodCaller::Result>& results, ec::EC& failure,
                        const TypeNode::Kind* output) {
  int status = caller_.invoke(method, inputs, results, failure);
  if (status != CConsole::kExitOk || output == nullptr) return status;
  // Exactly one output of the asked kind passes; any other shape becomes kExitFailed with a
  // message naming interface and method.
  if (results.size() == 1 && results[0].type.kind == *output) return status;
  return caller_.problem(CConsole::kExitFailed, "the agent's " + std::string(CWebArgs::kInterface) +
                                                    "." + method +
                                                    " answers values this console does not expect");
}

// Reports answered failures itself, so callers only pass on the status.
int CWebCommand::invoke(const std::string& method, const std::vector<Json::Value>& inputs,
                        std::vector<CMethodCaller::Result>& results, TypeNode::Kind output) {
  ec::EC failure = 0;
  int status = invoke(method, inputs, results, failure, &output);
  if (failure != 0) return printer_.failure(command_, failure);
  return status;
}

std::vector<CWebCommand::Batch> CWebCommand::plan_batches(
    const std::vector<CWebArgs::SiteDir>& dirs) {
  std::vector<Batch> batches;
  std::size_t begin = 0;
  // do-while, so an empty list still yields one batch [0, 0).
  do {
    std::size_t end = begin;
    std::size_t bytes = 0;
    while (end < dirs.size() && end - begin < kBatchDirs) {
      const std::size_t cost = dirs[end].path.size() + kDirAllowance;
      // The first dir of a batch is always taken, even past kBatchBytes, so each batch advances.
      // With 1000-byte paths each costs 1064, and 56 fit (59584 bytes), since 57 would be 60648.
      if (end > begin && bytes + cost > kBatchBytes) break;
      bytes += cost;
      ++end;
    }
    batches.push_back(Batch{begin, end, 1});
    begin = end;
  } while (begin < dirs.size());
  // One batch uses the whole-list method. With several, the first starts the list, the last writes
  // it, and the middle ones keep mode 1; 250 short dirs give [0,100) mode 0, [100,200) mode 1 and
  // [200,250) mode 2.
  if (batches.size() == 1) {
    batches[0].mode = kWholeList;
  } else {
    batches.front().mode = 0;
    batches.back().mode = 2;
  }
  return batches;
}

}  // namespace console
