#include "console/CMonitorCommand.h"

#include <cstdio>
#include <sstream>

#include "console/CConsole.h"
#include "console/CJsonParams.h"
#include "console/COrderedJson.h"
#include "console/CRequestBlock.h"
#include "console/CSignatureParser.h"
#include "console/Released.h"
#include "console/ReplyCode.h"
#include "system_rad_rpc/RadRecords.h"
#include "utility/CGbkConverter.h"

namespace console {

namespace {

const char kProgram[] = "agentctl: ";

std::string meaning(ec::EC code) {
  switch (code) {
    case 0x18100001: return "no command object was passed";
    case 0x18100014: return "writing the setting failed";
    case 0x18100015: return "reading the setting failed (no such section or device)";
    case 0x18100018: return "reading the live figures failed";
    case 0x18100019: return "reading the history failed";
    case ec::kHostNoInterface: return "the agent has no resource monitoring plug-in loaded";
    case ec::kRpcReplyTooLong: return "the reply was too long for the agent to send";
    default: return std::string();
  }
}

// View and history records carry 64-bit amounts with their halves exchanged.
bool exchanged_amounts(const TypeNode& record) {
  const std::string& n = record.name;
  auto ends = [&n](const std::string& tail) {
    return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends("ViewDataInfo") || ends("HistoryDataInfo");
}

void put_back_amounts(const TypeNode& type, Json::Value& value) {
  if (type.kind == TypeNode::kArray && !type.children.empty() && value.isArray()) {
    for (Json::Value& element : value) put_back_amounts(type.children[0], element);
  } else if (type.kind == TypeNode::kRecord && value.isObject() && exchanged_amounts(type)) {
    for (std::size_t i = 0; i < type.children.size(); ++i) {
      const std::string& field = type.field_names[i];
      if (type.children[i].kind == TypeNode::kU64 && value[field].isIntegral())
        value[field] = Json::UInt64(rpc::swap_words(value[field].asUInt64()));
    }
  }
}

std::string bytes_text(unsigned long long bytes) {
  char text[64];
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  if (mib >= 1024.0) {
    std::snprintf(text, sizeof text, "%.2f GiB", mib / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", mib);
  }
  return text;
}

std::string speed_text(unsigned long long bytes_per_second) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f MB/s", static_cast<double>(bytes_per_second) / 1e6);
  return text;
}

// One table cell, readable: amounts in MiB/GiB or MB/s, percentages, switches.
std::string cell(const std::string& resource, const std::string& field, const TypeNode& type,
                 const Json::Value& value) {
  if (type.kind == TypeNode::kBool) return value.asBool() ? "on" : "off";
  if (type.kind == TypeNode::kString) return value.asString();
  if (type.kind == TypeNode::kU64) {
    unsigned long long amount = value.asUInt64();
    return resource == "net" ? speed_text(amount) : bytes_text(amount);
  }
  std::string number = std::to_string(value.asUInt64());
  if (field == "usage") return number + "%";
  return number;
}

COrderedJson json_of(const TypeNode& type, const Json::Value& value) {
  switch (type.kind) {
    case TypeNode::kBool: return COrderedJson::from_bool(value.asBool());
    case TypeNode::kString: return COrderedJson::from_string(value.asString());
    default: return COrderedJson::from_u64(value.asUInt64());
  }
}

void print_table(std::ostream& out, const std::vector<std::string>& head,
                 const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width(head.size());
  for (std::size_t c = 0; c < head.size(); ++c) width[c] = head[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c)
      if (row[c].size() > width[c]) width[c] = row[c].size();
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      if (c + 1 < cells.size()) text += std::string(width[c] - cells[c].size() + 2, ' ');
    }
    out << text << "\n";
  };
  line(head);
  for (const auto& row : rows) line(row);
}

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
    case CMonitorArgs::kPowerSet: status = power(action); break;
    case CMonitorArgs::kConfigGet: status = config_get(action); break;
    case CMonitorArgs::kConfigSet: status = config_set(action); break;
    case CMonitorArgs::kNow: status = now(action); break;
    default: status = history(action); break;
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
    print_records(action.resource, r.type.children.at(0), rows, action.json);
  } else {
    print_records(action.resource, r.type, {r.value}, action.json);
  }
  return CConsole::kExitOk;
}

int CMonitorCommand::config_set(const CMonitorArgs::Action& action) {
  std::vector<Result> current;
  ec::EC failure = 0;
  const bool disk = action.resource == "disk";
  int status = invoke("get_" + action.resource + "_conf_info", {}, current, &failure);
  // A disk without settings yet starts from defaults that make sense.
  Json::Value record(Json::objectValue);
  if (disk) {
    record["power"] = true;
    record["id"] = action.disk_id;
    record["threshold"] = 90u;
    record["alarm_method"] = 4u;
    record["sampling_interval"] = 60u;
    record["alarm_interval"] = 1800u;
    if (status == CConsole::kExitOk) {
      for (const Json::Value& device : current.at(0).value)
        if (device["id"].asString() == action.disk_id) record = device;
    } else if (failure != 0x18100015) {
      return status;
    }
  } else {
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
  status = invoke("set_" + action.resource + "_conf_info", {record}, none);
  if (status != CConsole::kExitOk) return status;
  if (!action.json) out_ << "settings of " << action.resource << " written:\n";
  TypeNode type = disk ? current.empty() ? TypeNode() : current.at(0).type.children.at(0)
                       : current.at(0).type;
  if (type.kind == TypeNode::kRecord) print_records(action.resource, type, {record}, action.json);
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
      print_records(part[0], r.type.children.at(0), rows, action.json);
    } else {
      print_records(part[0], r.type, {r.value}, action.json);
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
  std::vector<Json::Value> rows(r.value.begin(), r.value.end());
  const std::size_t held = rows.size();
  if (action.limit != 0 && rows.size() > action.limit)
    rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(action.limit));
  print_records(action.resource, r.type.children.at(0), rows, action.json);
  if (!action.json)
    out_ << rows.size() << " of " << held << " rows the agent's reply held\n";
  return CConsole::kExitOk;
}

int CMonitorCommand::invoke(const std::string& method, const std::vector<Json::Value>& inputs,
                            std::vector<Result>& results, ec::EC* failure) {
  const std::string iface = CMonitorArgs::kInterface;
  const std::string name = iface + "." + method;
  results.clear();
  const CDirectory::Entry* entry = directory_.find(iface, method);
  if (entry == nullptr) {
    return problem(CConsole::kExitFailed,
                   directory_.has_interface(iface)
                       ? "the agent's " + iface + " has no method " + method
                       : "the agent has no " + iface + " interface; is the system_rad plug-in "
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
  Released<rpc::IRequest> request(factory_.create_request(method));
  if (!request || request->params() == nullptr)
    return problem(CConsole::kExitFailed, "could not make the request for " + name);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!CJsonParams(factory_).append(signature.inputs[i], inputs[i], *request->params(), name,
                                      error))
      return problem(CConsole::kExitFailed, "the values do not fit the agent's signature: " + error);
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
    if (failure != nullptr) *failure = code;
    std::string why = meaning(code);
    return problem(CConsole::kExitFailed, "monitor: " + method + " failed: " + ec::to_text(code) +
                                              (why.empty() ? "" : " (" + why + ")"));
  }
  if (reply_bytes.empty() || reply->results() == nullptr ||
      reply->results()->count() != signature.outputs.size())
    return problem(CConsole::kExitFailed, "the agent's reply to " + name + " has no results");
  Json::Value values;
  std::istringstream text(CJsonParams::results_to_json(signature.outputs, *reply->results()).text());
  Json::CharReaderBuilder builder;
  if (!Json::parseFromStream(builder, text, &values, &error) || !values.isArray())
    return problem(CConsole::kExitFailed, "the agent's reply to " + name + " cannot be read");
  for (std::size_t i = 0; i < signature.outputs.size(); ++i) {
    Result r{values[static_cast<Json::ArrayIndex>(i)], signature.outputs[i]};
    put_back_amounts(r.type, r.value);
    results.push_back(r);
  }
  return CConsole::kExitOk;
}

void CMonitorCommand::print_records(const std::string& resource, const TypeNode& type,
                                    const std::vector<Json::Value>& rows, bool json) {
  if (json) {
    for (const Json::Value& row : rows) {
      COrderedJson object = COrderedJson::object();
      object.add("resource", COrderedJson::from_string(resource));
      for (std::size_t i = 0; i < type.children.size(); ++i)
        object.add(type.field_names[i], json_of(type.children[i], row[type.field_names[i]]));
      out_ << object.text() << "\n";
    }
    return;
  }
  std::vector<std::vector<std::string>> cells;
  for (const Json::Value& row : rows) {
    std::vector<std::string> line;
    for (std::size_t i = 0; i < type.children.size(); ++i)
      line.push_back(
          cell(resource, type.field_names[i], type.children[i], row[type.field_names[i]]));
    cells.push_back(line);
  }
  out_ << resource << "\n";
  print_table(out_, type.field_names, cells);
}

int CMonitorCommand::problem(int status, const std::string& text) {
  err_ << kProgram << text << std::endl;
  return status;
}

}  // namespace console
