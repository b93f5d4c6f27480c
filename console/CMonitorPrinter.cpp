/*
 * Turns the resource monitoring interface's answers into console output. put_back_amounts restores
 * the exchanged 32-bit halves of amounts in view and history records before anything prints them.
 * records prints rows either as a titled CTextTable or as one COrderedJson line per row, with
 * "resource" first and the fields in the type's declared order. history keeps only the newest rows
 * and hands them to records, and failure adds a known code's meaning on the error stream.
 */
#include "console/CMonitorPrinter.h"

#include <cstdio>

#include "console/CConsole.h"
#include "console/COrderedJson.h"
#include "console/CTextTable.h"
#include "system_rad/RadCodes.h"
#include "system_rad_rpc/RadRecords.h"

namespace console {

namespace {

const char kProgram[] = "agentctl: ";

// Explains the codes the monitor commands are known to answer; any other code gets an empty
// string, so failure prints no parenthesised meaning for it.
std::string meaning(ec::EC code) {
  switch (code) {
    case ec::kRadNoCommand:
      return "no command object was passed";
    case ec::kRadWriteSetting:
      return "writing the setting failed";
    case ec::kRadReadSetting:
      return "reading the setting failed (no such section or device)";
    case ec::kRadReadLive:
      return "reading the live figures failed";
    case ec::kRadReadHistory:
      return "reading the history failed";
    case ec::kHostNoInterface:
      return "the agent has no resource monitoring plug-in loaded";
    case ec::kRpcReplyTooLong:
      return "the reply was too long for the agent to send";
    default:
      return std::string();
  }
}

// View and history records carry 64-bit amounts with their halves exchanged.
bool exchanged_amounts(const TypeNode& record) {
  const std::string& n = record.name;
  auto ends = [&n](const std::string& tail) {
    return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Matched by name suffix, so a record type counts whatever prefix its name has.
  return ends("ViewDataInfo") || ends("HistoryDataInfo");
}

std::string bytes_text(unsigned long long bytes) {
  char text[64];
  // Example: 1073741824 bytes is 1024.0 MiB, past the threshold, so it prints "1.00 GiB"; 524288
  // bytes prints "0.5 MiB".
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  // From where one decimal would round up to "1024.0 MiB", show GiB.
  if (mib >= 1023.95) {
    std::snprintf(text, sizeof text, "%.2f GiB", mib / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", mib);
  }
  return text;
}

std::string speed_text(unsigned long long bytes_per_second) {
  char text[64];
  // Decimal megabytes, not MiB: 12500000 bytes per second prints "12.50 MB/s".
  std::snprintf(text, sizeof text, "%.2f MB/s", static_cast<double>(bytes_per_second) / 1e6);
  return text;
}

// One table cell, readable: amounts in MiB/GiB or MB/s, percentages, switches.
std::string cell(const std::string& resource, const std::string& field, const TypeNode& type,
                 const Json::Value& value) {
  if (type.kind == TypeNode::kBool) return value.asBool() ? "on" : "off";
  if (type.kind == TypeNode::kString) return value.asString();
  // A 64-bit amount is a data rate for the "net" resource and a size for every other resource.
  if (type.kind == TypeNode::kU64) {
    unsigned long long amount = value.asUInt64();
    return resource == "net" ? speed_text(amount) : bytes_text(amount);
  }
  // Remaining kinds print as unsigned integers, with a percent sign only for a field named usage.
  std::string number = std::to_string(value.asUInt64());
  if (field == "usage") return number + "%";
  return number;
}

COrderedJson json_of(const TypeNode& type, const Json::Value& value) {
  switch (type.kind) {
    case TypeNode::kBool:
      return COrderedJson::from_bool(value.asBool());
    case TypeNode::kString:
      return COrderedJson::from_string(value.asString());
    default:
      return COrderedJson::from_u64(value.asUInt64());
  }
}

}  // namespace

void CMonitorPrinter::put_back_amounts(const TypeNode& type, Json::Value& value) {
  if (type.kind == TypeNode::kArray && !type.children.empty() && value.isArray()) {
    // Arrays are walked with the element type in children[0]; an array type without children is
    // left as it is.
    for (Json::Value& element : value) put_back_amounts(type.children[0], element);
  } else if (type.kind == TypeNode::kRecord && value.isObject() && exchanged_amounts(type)) {
    // Only the record's own kU64 fields holding an integral JSON value are exchanged back;
    // field_names[i] names children[i].
    for (std::size_t i = 0; i < type.children.size(); ++i) {
      const std::string& field = type.field_names[i];
      if (type.children[i].kind == TypeNode::kU64 && value[field].isIntegral())
        value[field] = Json::UInt64(rpc::swap_words(value[field].asUInt64()));
    }
  }
}

void CMonitorPrinter::records(const std::string& resource, const TypeNode& type,
                              const std::vector<Json::Value>& rows, bool json) {
  if (json) {
    // Members follow the type's field order because COrderedJson keeps insertion order.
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
  CTextTable::print(out_, type.field_names, cells);
}

void CMonitorPrinter::history(const std::string& resource, const TypeNode& type,
                              std::vector<Json::Value> rows, std::size_t limit, bool json) {
  // Rows arrive oldest first and by value, so dropping from the front keeps the newest and leaves
  // the caller's vector untouched; with 10 rows and limit 3, the first 7 go and the footer reads
  // "3 of 10".
  const std::size_t held = rows.size();
  if (limit != 0 && rows.size() > limit)
    rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(limit));
  records(resource, type, rows, json);
  if (!json) out_ << rows.size() << " of " << held << " rows the agent's reply held\n";
}

int CMonitorPrinter::failure(const std::string& method, ec::EC code) {
  // The code's text always appears; its meaning appears only when meaning() knows the code.
  const std::string why = meaning(code);
  err_ << kProgram << "monitor: " << method << " failed: " << ec::to_text(code)
       << (why.empty() ? "" : " (" + why + ")") << std::endl;
  return CConsole::kExitFailed;
}

}  // namespace console
