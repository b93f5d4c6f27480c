#include "console/CMonitorCommand.h"

#include <sstream>

#include "console/CConsole.h"
#include "console/CJsonParams.h"
#include "console/COrderedJson.h"
#include "console/CRequestBlock.h"
#include "console/CSignatureParser.h"
#include "console/Released.h"
#include "console/ReplyCode.h"
#include "system_rad/RadCodes.h"
#include "utility/CGbkConverter.h"

namespace console {

namespace {

const char kProgram[] = "agentctl: ";

}  // namespace

int CMonitorCommand::run(const std::string& socket, const std::vector<std::string>& args) {
  CMonitorArgs::Action action;
  std::string error;
  if (!CMonitorArgs::parse(args, action, error))
    return problem(CConsole::kExitUsage, error + " (see agentctl monitor --help)");
  if (action.verb == CMonitorArgs::kHelp) {
    out_ << CMonitorArgs::usage();
    return CConsole::kExitOk;
  }
  if (!client_.connect(socket, error)) return problem(CConsole::kExitUsage, error);
  if (!directory_.load(client_, factory_, error)) return problem(CConsole::kExitFailed, error);
  int status = CConsole::kExitOk;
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
    int status = invoke(get_method, {}, current, &failure);
    if (status == CConsole::kExitOk) {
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
  for (const auto& field : action.fields) {
    if (field.first == "power") {
      record["power"] = field.second != 0;
    } else {
      record[field.first] = field.second;
    }
  }
  std::vector<Result> none;
  TypeNode type;
  int status = invoke(set_method, {record}, none, nullptr, &type);
  if (status != CConsole::kExitOk) return status;
  if (!action.json) out_ << "settings of " << action.resource << " written:\n";
  printer_.records(action.resource, type, {record}, action.json);
  return CConsole::kExitOk;
}

int CMonitorCommand::now(const CMonitorArgs::Action& action) {
  static const char* const kParts[][2] = {{"cpu", "get_cur_cpu_state"},
                                          {"mem", "get_cur_mem_state"},
                                          {"net", "get_cur_net_state"},
                                          {"disk", "get_cur_disk_state"}};
  for (const auto& part : kParts) {
    std::vector<Result> results;
    int status = invoke(part[1], {}, results);
    if (status != CConsole::kExitOk) return status;
    const Result& r = results.at(0);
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
    if (!action.json && &part != &kParts[3]) out_ << "\n";
  }
  return CConsole::kExitOk;
}

int CMonitorCommand::history(const CMonitorArgs::Action& action) {
  std::vector<Result> results;
  int status = invoke("get_history_" + action.resource + "_info", {}, results);
  if (status != CConsole::kExitOk) return status;
  const Result& r = results.at(0);
  printer_.history(action.resource, r.type.children.at(0),
                   std::vector<Json::Value>(r.value.begin(), r.value.end()), action.limit,
                   action.json);
  return CConsole::kExitOk;
}

int CMonitorCommand::invoke(const std::string& method, const std::vector<Json::Value>& inputs,
                            std::vector<Result>& results, ec::EC* failure, TypeNode* input_type) {
  const std::string iface = CMonitorArgs::kInterface;
  const std::string name = iface + "." + method;
  results.clear();
  const CDirectory::Entry* entry = directory_.find(iface, method);
  if (entry == nullptr) {
    return problem(CConsole::kExitFailed, directory_.has_interface(iface)
                                              ? "the agent's " + iface + " has no method " + method
                                              : "the agent has no " + iface +
                                                    " interface; is the system_rad plug-in "
                                                    "loaded?");
  }
  Signature signature;
  std::string error;
  if (!CSignatureParser::parse(entry->signature, signature, error) ||
      signature.inputs.size() != inputs.size() || signature.outputs.size() > 1) {
    return problem(CConsole::kExitFailed, "the agent's " + name + " has the signature " +
                                              utility::CGbkConverter::to_utf8(entry->signature) +
                                              ", which this console does not expect");
  }
  if (input_type != nullptr && !signature.inputs.empty()) *input_type = signature.inputs[0];
  Released<rpc::IRequest> request(factory_.create_request(method));
  if (!request || request->params() == nullptr)
    return problem(CConsole::kExitFailed, "could not make the request for " + name);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!CJsonParams(factory_).append(signature.inputs[i], inputs[i], *request->params(), name,
                                      error))
      return problem(CConsole::kExitFailed,
                     "the values do not fit the agent's signature: " + error);
  }
  std::string block;
  if (CRequestBlock::make(iface, *request, block, error) != CRequestBlock::kMade)
    return problem(CConsole::kExitFailed, error);

  ec::EC code = 0;
  std::string reply_bytes;
  auto on_frame = [&](const CAgentClient::Frame& frame) {
    code = frame.code;
    reply_bytes = frame.reply;
  };
  if (!client_.call(block, on_frame, error)) return problem(CConsole::kExitFailed, error);
  Released<rpc::IReply> reply(factory_.create_reply(nullptr, 0));
  if (!reply_bytes.empty()) {
    if (!reply || !reply->parse(reply_bytes.data(), reply_bytes.size()))
      return problem(CConsole::kExitFailed, "the agent sent a reply that cannot be read");
    code = reply->code();
  }
  if (!code_ok(code)) {
    if (failure == nullptr) return printer_.failure(method, code);
    *failure = code;  // the caller decides what the code means
    return CConsole::kExitFailed;
  }
  if (reply_bytes.empty() || reply->results() == nullptr ||
      reply->results()->count() != signature.outputs.size())
    return problem(CConsole::kExitFailed, "the agent's reply to " + name + " has no results");
  Json::Value values;
  std::istringstream text(
      CJsonParams::results_to_json(signature.outputs, *reply->results()).text());
  Json::CharReaderBuilder builder;
  if (!Json::parseFromStream(builder, text, &values, &error) || !values.isArray())
    return problem(CConsole::kExitFailed, "the agent's reply to " + name + " cannot be read");
  for (std::size_t i = 0; i < signature.outputs.size(); ++i) {
    Result r{values[static_cast<Json::ArrayIndex>(i)], signature.outputs[i]};
    CMonitorPrinter::put_back_amounts(r.type, r.value);
    results.push_back(r);
  }
  return CConsole::kExitOk;
}

int CMonitorCommand::problem(int status, const std::string& text) {
  err_ << kProgram << text << std::endl;
  return status;
}

}  // namespace console
