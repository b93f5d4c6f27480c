/*
 * Carries out one monitor command line. run() parses it, prints usage for help, and otherwise
 * opens the method caller and dispatches on the verb to one handler. Every handler reaches the
 * agent through the local invoke(). That function prints a failure code through the printer unless
 * the handler asks for the code, and it passes the results through
 * CMonitorPrinter::put_back_amounts. Handlers print through printer_ as tables or JSON lines and
 * return the console's exit status. config_set reads the current record, overlays only the options
 * given and writes the record back.
 */
#include "console/CMonitorCommand.h"

#include "console/CConsole.h"
#include "console/COrderedJson.h"
#include "system_rad/RadCodes.h"

namespace console {

int CMonitorCommand::run(const std::string& socket, const std::vector<std::string>& args) {
  CMonitorArgs::Action action;
  std::string error;
  // A parse error returns the usage status before any connection is tried.
  if (!CMonitorArgs::parse(args, action, error))
    return caller_.problem(CConsole::kExitUsage, error + " (see agentctl monitor --help)");
  if (action.verb == CMonitorArgs::kHelp) {
    out_ << CMonitorArgs::usage();
    return CConsole::kExitOk;
  }
  // The agent is contacted only after help has been ruled out, so usage prints even when no agent
  // is running.
  int status = caller_.open(socket);
  if (status != CConsole::kExitOk) return status;
  switch (action.verb) {
    case CMonitorArgs::kPowerShow:
    case CMonitorArgs::kPowerSet:
      status = power(action);
      break;
    case CMonitorArgs::kConfigGet:
      status = config_get(action);
      break;
    case CMonitorArgs::kConfigSet:
      status = config_set(action);
      break;
    case CMonitorArgs::kNow:
      status = now(action);
      break;
    // Only kHistory reaches this branch, because kHelp returned earlier.
    default:
      status = history(action);
      break;
  }
  out_.flush();
  return status;
}

int CMonitorCommand::power(const CMonitorArgs::Action& action) {
  std::vector<Result> results;
  if (action.verb == CMonitorArgs::kPowerSet) {
    // After a set, the switch is read back, so what is printed is the agent's answer and not the
    // value requested.
    int status = invoke("set_system_monitor_power", {Json::Value(action.on)}, results);
    if (status != CConsole::kExitOk) return status;
  }
  int status = invoke("get_system_monitor_power", {}, results);
  if (status != CConsole::kExitOk) return status;
  bool on = results.at(0).value.asBool();
  if (action.json) {
    out_ << COrderedJson::object().add("power", COrderedJson::from_bool(on)).text() << "\n";
  } else {
    out_ << "resource monitoring is " << (on ? "on" : "off") << "\n";
  }
  return CConsole::kExitOk;
}

int CMonitorCommand::config_get(const CMonitorArgs::Action& action) {
  std::vector<Result> results;
  int status = invoke("get_" + action.resource + "_conf_info", {}, results);
  if (status != CConsole::kExitOk) return status;
  const Result& r = results.at(0);
  // The output may be a single record or an array of records. Arrays print each element with the
  // element type, children[0].
  if (r.type.kind == TypeNode::kArray) {
    std::vector<Json::Value> rows(r.value.begin(), r.value.end());
    printer_.records(action.resource, r.type.children.at(0), rows, action.json);
  } else {
    printer_.records(action.resource, r.type, {r.value}, action.json);
  }
  return CConsole::kExitOk;
}

int CMonitorCommand::config_set(const CMonitorArgs::Action& action) {
  const std::string get_method = "get_" + action.resource + "_conf_info";
  const std::string set_method = "set_" + action.resource + "_conf_info";
  std::vector<Result> current;
  Json::Value record(Json::objectValue);
  if (action.resource == "disk") {
    // A disk without settings yet starts from defaults that make sense; a
    // settings file without any disk answers the read with 0x18100015.
    record["power"] = true;
    record["id"] = action.disk_id;
    record["threshold"] = 90u;
    record["alarm_method"] = 4u;
    record["sampling_interval"] = 60u;
    record["alarm_interval"] = 1800u;
    ec::EC failure = 0;
    // The failure code is asked for here rather than printed. A read that fails with
    // kRadReadSetting then falls back to the defaults above. Any other code is printed here, and a
    // problem without a code has already been reported.
    int status = invoke(get_method, {}, current, &failure);
    if (status == CConsole::kExitOk) {
      // A device whose id matches replaces the defaults entirely; if several match, the last one
      // wins. If none matches, the defaults stand with the given id.
      for (const Json::Value& device : current.at(0).value)
        if (device["id"].asString() == action.disk_id) record = device;
    } else if (failure != ec::kRadReadSetting) {
      return failure != 0 ? printer_.failure(get_method, failure) : status;
    }
  } else {
    int status = invoke(get_method, {}, current);
    if (status != CConsole::kExitOk) return status;
    record = current.at(0).value;
  }
  // Only the given options change. Power goes back to a JSON bool, so --power off, stored as 0,
  // becomes false.
  for (const auto& field : action.fields) {
    if (field.first == "power") {
      record["power"] = field.second != 0;
    } else {
      record[field.first] = field.second;
    }
  }
  std::vector<Result> none;
  TypeNode type;
  // input_type receives the set method's record type, which is used to print the written record.
  // No failure pointer is passed, so a code is printed by invoke().
  int status = invoke(set_method, {record}, none, nullptr, &type);
  if (status != CConsole::kExitOk) return status;
  if (!action.json) out_ << "settings of " << action.resource << " written:\n";
  // What is printed is the record as sent, not one read back from the agent.
  printer_.records(action.resource, type, {record}, action.json);
  return CConsole::kExitOk;
}

int CMonitorCommand::now(const CMonitorArgs::Action& action) {
  // Each part pairs a resource name for printing with the method that reads its live state. The
  // parts are queried in this order and stop at the first failure.
  static const char* const kParts[][2] = {{"cpu", "get_cur_cpu_state"},
                                          {"mem", "get_cur_mem_state"},
                                          {"net", "get_cur_net_state"},
                                          {"disk", "get_cur_disk_state"}};
  for (const auto& part : kParts) {
    std::vector<Result> results;
    int status = invoke(part[1], {}, results);
    if (status != CConsole::kExitOk) return status;
    const Result& r = results.at(0);
    // A plain u32 result is printed as a single usage percentage rather than as records.
    if (r.type.kind == TypeNode::kU32) {
      if (action.json) {
        out_ << COrderedJson::object()
                    .add("resource", COrderedJson::from_string(part[0]))
                    .add("usage", COrderedJson::from_u64(r.value.asUInt64()))
                    .text()
             << "\n";
      } else {
        out_ << "cpu usage: " << r.value.asUInt64() << "%\n";
      }
    } else if (r.type.kind == TypeNode::kArray) {
      std::vector<Json::Value> rows(r.value.begin(), r.value.end());
      printer_.records(part[0], r.type.children.at(0), rows, action.json);
    } else {
      printer_.records(part[0], r.type, {r.value}, action.json);
    }
    // In table mode a blank line separates the parts, but none follows the last one.
    if (!action.json && &part != &kParts[3]) out_ << "\n";
  }
  return CConsole::kExitOk;
}

int CMonitorCommand::history(const CMonitorArgs::Action& action) {
  std::vector<Result> results;
  int status = invoke("get_history_" + action.resource + "_info", {}, results);
  if (status != CConsole::kExitOk) return status;
  const Result& r = results.at(0);
  // The history output is taken to be an array and is printed with its element type; a limit of 0
  // shows every row.
  printer_.history(action.resource, r.type.children.at(0),
                   std::vector<Json::Value>(r.value.begin(), r.value.end()), action.limit,
                   action.json);
  return CConsole::kExitOk;
}

// The signature matches CMethodCaller::invoke, but a failure code is handled here unless `failure`
// is given.
int CMonitorCommand::invoke(const std::string& method, const std::vector<Json::Value>& inputs,
                            std::vector<Result>& results, ec::EC* failure, TypeNode* input_type) {
  ec::EC code = 0;
  int status = caller_.invoke(method, inputs, results, code, input_type);
  if (code != 0) {
    // With no `failure` pointer, the code is printed for this method and the printer's return
    // value becomes the status.
    if (failure == nullptr) return printer_.failure(method, code);
    *failure = code;  // the caller decides what the code means
    return status;
  }
  // Reached only when no failure code came back. Each result passes through put_back_amounts with
  // its own type before a handler reads it.
  for (Result& r : results) CMonitorPrinter::put_back_amounts(r.type, r.value);
  return status;
}

}  // namespace console
