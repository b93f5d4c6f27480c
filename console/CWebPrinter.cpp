/*
 * Turns decoded replies into console output: status, vhosts and sites each print either a
 * CTextTable with a header row or one COrderedJson object per line with a fixed key order. Codes
 * are described through a linear lookup in kMeanings, which done() uses on out and failure() on
 * err. Missing or wrongly typed fields show as "-" or an empty cell in tables and as empty strings
 * or zero in JSON, so a malformed record still gets its line.
 */
#include "console/CWebPrinter.h"

#include "console/CConsole.h"
#include "console/COrderedJson.h"
#include "console/CTextTable.h"
#include "web_server_manager_rpc/WebCodes.h"

namespace console {

namespace {

// Prefix of each line failure() writes.
const char kProgram[] = "agentctl: ";

// Scanned in order and the first match wins; a code not listed has no meaning.
const struct {
  ec::EC code;
  const char* meaning;
} kMeanings[] = {
    {ec::kWebOk, "success"},
    {ec::kWebNoCommand, "the agent was called without a command object"},
    {ec::kWebWriteSites, "the site list could not be stored; the previous one is kept"},
    {ec::kWebEnumFailed,
     "the virtual hosts cannot be listed: the server was not found or its configuration "
     "cannot be read"},
    {ec::kWebUninstallApache, "removing the protection module from Apache failed"},
    {ec::kWebInstallApache, "installing the protection module into Apache failed"},
    {ec::kWebRestartApache, "restarting Apache failed"},
    {ec::kWebNoApacheVersion, "Apache was not found (no version known)"},
    {ec::kWebNoNginxVersion, "Nginx was not found (no version known)"},
    {ec::kWebRestartNginx, "restarting the server failed"},
    {ec::kWebUninstallNginx, "removing the protection failed"},
    {ec::kWebReloadNginx, "no running Nginx was found"},
    {ec::kWebInstallNginx, "installing the protection failed"},
    {ec::kWebNoTomcatVersion, "Tomcat was not found (no version known)"},
    {ec::kWebRestartTomcat, "restarting Tomcat failed"},
    {ec::kWebUninstallTomcat, "removing the protection from Tomcat failed"},
    {ec::kWebInstallTomcat, "installing the protection into Tomcat failed"},
    {ec::kHostNoInterface, "the agent has no web server manager plug-in loaded"},
    {ec::kRpcNoMethod, "the agent's web server manager has no such method"},
    {ec::kRpcMissingArg, "the request lacked an argument"},
    {ec::kRpcReplyTooLong, "the reply was too long for the agent to send"},
};

std::string found_text(CWebPrinter::Answer answer) {
  // kUnknown prints as "-", as in the table's path column.
  return answer == CWebPrinter::kYes ? "yes" : answer == CWebPrinter::kNo ? "no" : "-";
}

std::string protection_text(CWebPrinter::Answer answer) {
  return answer == CWebPrinter::kYes  ? "installed"
         : answer == CWebPrinter::kNo ? "not installed"
                                      : "-";
}

COrderedJson answer_json(CWebPrinter::Answer answer) {
  // kUnknown yields a default COrderedJson, the same value status() uses for the path and for an
  // empty version.
  return answer == CWebPrinter::kUnknown ? COrderedJson()
                                         : COrderedJson::from_bool(answer == CWebPrinter::kYes);
}

// The named string members of `row` as cells; "-" stands for an empty or
// missing one, so that every column of a line can be read.
std::vector<std::string> cells(const Json::Value& row, const std::vector<std::string>& names) {
  std::vector<std::string> line;
  for (const std::string& name : names) {
    // A non-string value, such as a numeric port, shows as "-" like a missing one.
    const std::string text = row[name].isString() ? row[name].asString() : std::string();
    line.push_back(text.empty() ? "-" : text);
  }
  return line;
}

}  // namespace

std::string CWebPrinter::meaning(ec::EC code) {
  for (const auto& row : kMeanings)
    if (row.code == code) return row.meaning;
  // The empty result tells describe() to add nothing.
  return std::string();
}

std::string CWebPrinter::describe(ec::EC code) {
  const std::string why = meaning(code);
  // A code missing from kMeanings prints as ec::to_text alone, with no parentheses.
  return ec::to_text(code) + (why.empty() ? "" : " (" + why + ")");
}

void CWebPrinter::status(const std::vector<ServerState>& servers, bool json) {
  if (json) {
    for (const ServerState& s : servers) {
      out_ << COrderedJson::object()
                  .add("server", COrderedJson::from_string(s.server))
                  .add("found", answer_json(s.found))
                  .add("path", COrderedJson())
                  .add("version",
                       s.version.empty() ? COrderedJson() : COrderedJson::from_string(s.version))
                  .add("protection", answer_json(s.protection))
                  .text()
           << "\n";
    }
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const ServerState& s : servers) {
    rows.push_back({s.server, found_text(s.found), "-", s.version.empty() ? "-" : s.version,
                    protection_text(s.protection)});
  }
  CTextTable::print(out_, {"server", "found", "path", "version", "protection"}, rows);
}

void CWebPrinter::vhosts(const std::string& server, const std::vector<Json::Value>& hosts,
                         bool json) {
  // Both the column order and the JSON key order.
  static const std::vector<std::string> kFields = {"ip", "port", "server_name", "document_root"};
  if (json) {
    for (const Json::Value& host : hosts) {
      COrderedJson object = COrderedJson::object();
      for (const std::string& field : kFields)
        object.add(field, COrderedJson::from_string(host[field].isString() ? host[field].asString()
                                                                           : std::string()));
      out_ << object.text() << "\n";
    }
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const Json::Value& host : hosts) rows.push_back(cells(host, kFields));
  CTextTable::print(out_, kFields, rows);
  // A count line follows the table: one host gives "1 virtual host of nginx".
  out_ << hosts.size() << " virtual host" << (hosts.size() == 1 ? "" : "s") << " of " << server
       << "\n";
}

void CWebPrinter::sites(const std::vector<Json::Value>& dirs, bool json) {
  if (json) {
    for (const Json::Value& dir : dirs) {
      out_ << COrderedJson::object()
                  .add("path", COrderedJson::from_string(
                                   dir["path"].isString() ? dir["path"].asString() : std::string()))
                  .add("type", COrderedJson::from_u64(
                                   dir["type"].isIntegral() ? dir["type"].asUInt64() : 0))
                  .text()
           << "\n";
    }
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const Json::Value& dir : dirs) {
    // An empty or missing path is an empty cell here, not "-" as cells() would give.
    rows.push_back({dir["path"].isString() ? dir["path"].asString() : std::string(),
                    std::to_string(dir["type"].isIntegral() ? dir["type"].asUInt64() : 0)});
  }
  CTextTable::print(out_, {"path", "type"}, rows);
  // Two dirs give "2 site directories"; zero gives "0 site directories".
  out_ << dirs.size() << " site director" << (dirs.size() == 1 ? "y" : "ies") << "\n";
}

void CWebPrinter::done(const std::string& what, ec::EC code) {
  out_ << what << ": " << describe(code) << "\n";
}

int CWebPrinter::failure(const std::string& command, ec::EC code) {
  // std::endl flushes err so the line appears at once; the returned status lets callers pass it
  // straight back.
  err_ << kProgram << command << " failed: " << describe(code) << std::endl;
  return CConsole::kExitFailed;
}

}  // namespace console
