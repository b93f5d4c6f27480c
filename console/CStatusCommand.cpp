/*
 * Fetches the host's status as JSON over the agent socket and prints it raw or as aligned text.
 * fetch makes one status request and keeps the final frame's single string result. to_text checks
 * the object's shape while it builds the lines. every_plugin_up decides the exit status from the
 * plug-ins' load flags and entry init codes, and problem writes each error line and hands back the
 * status to return.
 */
#include "console/CStatusCommand.h"

#include <json/json.h>

#include <cctype>
#include <cstdlib>

#include "console/CAgentClient.h"
#include "console/CConsole.h"
#include "console/CJsonParams.h"
#include "console/Released.h"
#include "frame/ec.h"
#include "frame/wire.h"

namespace console {

namespace {

const char kProgram[] = "agentctl: ";
// Labels are padded to 14 characters before the separating blank: "socket:" gets 7 spaces, so its
// value starts in the same column as one after "  interface:".
const std::size_t kLabelWidth = 14;  // "  interface: " and the values after it line up

// "label:" padded to the value column, the value, a line feed.
std::string line(const std::string& label, const std::string& value) {
  std::string text = label + ":";
  if (text.size() < kLabelWidth) text.append(kLabelWidth - text.size(), ' ');
  return text + " " + value + "\n";
}

bool is_text(const Json::Value& value, const char* key) {
  return value.isObject() && value.isMember(key) && value[key].isString();
}

bool is_list_of_texts(const Json::Value& value) {
  if (!value.isArray()) return false;
  for (const Json::Value& element : value) {
    if (!element.isString()) return false;
  }
  return true;
}

bool plugin_text(const Json::Value& plugin, std::string& text) {
  // A plug-in needs a string file and a bool loaded. An unloaded one must also carry a string
  // error, which is shown in place of entries and interfaces.
  if (!is_text(plugin, "file") || !plugin.isMember("loaded") || !plugin["loaded"].isBool()) {
    return false;
  }
  const std::string file = plugin["file"].asString();
  if (!plugin["loaded"].asBool()) {
    if (!is_text(plugin, "error")) return false;
    text += line("plug-in", file + " (not loaded: " + plugin["error"].asString() + ")");
    return true;
  }
  // The plug-in line is appended before entries and interfaces are checked, so a false return can
  // leave partial lines in `text`.
  text += line("plug-in", file + " (loaded)");
  const Json::Value& entries = plugin["entries"];
  if (!entries.isArray() || !is_list_of_texts(plugin["interfaces"])) return false;
  for (const Json::Value& entry : entries) {
    if (!is_text(entry, "entry") || !is_text(entry, "init")) return false;
    text += line("  entry", entry["entry"].asString() + "  init " + entry["init"].asString());
  }
  for (const Json::Value& name : plugin["interfaces"]) text += line("  interface", name.asString());
  return true;
}

// True when `text` is a code as the host shows it ("0x" and eight hex
// digits) and that code is a success.
bool is_success_text(const std::string& text) {
  // Exactly "0x" and eight hex digits, with a lowercase x only; e.g. "0x1a2B3c4D" passes the shape
  // test, and its value is then judged by ec::succeeded.
  if (text.size() != 10 || text.compare(0, 2, "0x") != 0) return false;
  for (std::size_t i = 2; i < text.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return ec::succeeded(static_cast<ec::EC>(std::strtoul(text.c_str() + 2, nullptr, 16)));
}

}  // namespace

int CStatusCommand::run(const std::string& socket, const std::vector<std::string>& args) {
  bool as_text = false;
  // --help wins wherever it stands and exits 0; --text may repeat; any other word is a usage error
  // with status 2.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out_ << usage();
      return CConsole::kExitOk;
    }
    if (arg != "--text") {
      return problem(CConsole::kExitUsage,
                     "status takes only --text, not \"" + arg + "\" (see agentctl status --help)");
    }
    as_text = true;
  }
  std::string json;
  int status = fetch(socket, json);
  if (status != CConsole::kExitOk) return status;
  // The text form is checked even for JSON output: it validates the shape
  // that every_plugin_up relies on.
  std::string text;
  // In JSON mode the reply is printed exactly as fetched even when it is malformed, and the exit
  // status then reports the problem; in text mode nothing is printed unless the shape checks out.
  const bool well_formed = to_text(json, text);
  if (!as_text) {
    out_ << json << std::endl;
  } else if (well_formed) {
    out_ << text;
    out_.flush();
  }
  if (!well_formed) return problem(CConsole::kExitFailed, "the agent's status is malformed");
  return every_plugin_up(json) ? CConsole::kExitOk : CConsole::kExitFailed;
}

bool CStatusCommand::every_plugin_up(const std::string& json) {
  Json::Value status;
  std::string error;
  // Parses the status text again itself. Only the plugins array matters here, and an empty one
  // counts as up.
  if (!CJsonParams::parse(json, status, error) || !status["plugins"].isArray()) return false;
  for (const Json::Value& plugin : status["plugins"]) {
    // A plug-in is up only when loaded is true and every entry's init text is a success code; a
    // missing or non-string init fails it.
    if (!plugin.isObject() || !plugin["loaded"].isBool() || !plugin["loaded"].asBool() ||
        !plugin["entries"].isArray()) {
      return false;
    }
    for (const Json::Value& entry : plugin["entries"]) {
      if (!is_text(entry, "init") || !is_success_text(entry["init"].asString())) return false;
    }
  }
  return true;
}

int CStatusCommand::fetch(const std::string& socket, std::string& json) {
  CAgentClient client;
  std::string error;
  // A socket that cannot be connected counts as an unreachable agent, hence status 2 rather than
  // 1.
  if (!client.connect(socket, error)) return problem(CConsole::kExitUsage, error);
  Released<rpc::IRequest> request(factory_.create_request(wire::kStatusMethod));
  std::string payload(request ? request->size() : 0, '\0');
  // The payload is sized from the request and must be filled completely, or the request counts as
  // not made.
  if (!request || request->serialize(&payload[0], payload.size()) != payload.size()) {
    return problem(CConsole::kExitFailed, "could not make the status request");
  }
  CAgentClient::Frame final_frame;
  // Only frames marked final are kept; if several arrive, the last one decides the code and the
  // reply.
  auto keep_final = [&final_frame](const CAgentClient::Frame& frame) {
    if (frame.final) final_frame = frame;
  };
  if (!client.call(wire::make_request_block("", payload), keep_final, error)) {
    return problem(CConsole::kExitFailed, error);
  }
  if (ec::failed(final_frame.code)) {
    return problem(CConsole::kExitFailed,
                   "the agent refused the status request with " + ec::to_text(final_frame.code));
  }
  Released<rpc::IReply> reply(factory_.create_reply(nullptr, 0));
  rpc::IParams* results = nullptr;
  if (reply && reply->parse(final_frame.reply.data(), final_frame.reply.size())) {
    results = reply->results();
  }
  // The answer must be exactly one string parameter with a non-null value pointer, which is then
  // read as a std::string.
  if (results == nullptr || results->count() != 1 || results->at(0) == nullptr ||
      results->at(0)->type() != rpc::kTypeString || results->at(0)->value() == nullptr) {
    return problem(CConsole::kExitFailed, "the agent's status answer is malformed");
  }
  json = *static_cast<std::string*>(results->at(0)->value());
  return CConsole::kExitOk;
}

bool CStatusCommand::to_text(const std::string& json, std::string& text) {
  text.clear();
  Json::Value status;
  std::string error;
  // install_dir and socket must be strings, plugins an array, and objects an array of strings.
  if (!CJsonParams::parse(json, status, error) || !is_text(status, "install_dir") ||
      !is_text(status, "socket") || !status["plugins"].isArray() ||
      !is_list_of_texts(status["objects"])) {
    return false;
  }
  text += line("install dir", status["install_dir"].asString());
  text += line("socket", status["socket"].asString());
  if (status["plugins"].empty()) text += line("plug-in", "(none)");
  for (const Json::Value& plugin : status["plugins"]) {
    if (!plugin_text(plugin, text)) return false;
  }
  for (const Json::Value& name : status["objects"]) text += line("object", name.asString());
  // cloud_center is optional. When present, both its members must be strings, and empty values
  // print as "(unknown)" or "(not configured)".
  if (!status.isMember("cloud_center")) return true;
  const Json::Value& center = status["cloud_center"];
  if (!is_text(center, "machine_id") || !is_text(center, "center")) return false;
  const std::string id = center["machine_id"].asString();
  const std::string address = center["center"].asString();
  text += line("machine id", id.empty() ? "(unknown)" : id);
  text += line("center", address.empty() ? "(not configured)" : address);
  return true;
}

std::string CStatusCommand::usage() {
  return "usage: agentctl [--socket PATH] status [--text]\n"
         "\n"
         "  Prints the agent's status as one JSON object: install_dir, socket,\n"
         "  plugins (each file the host tried: loaded, the init result of each\n"
         "  entry and the interfaces it publishes, or the error), objects (the\n"
         "  registered object names) and, while the cloud-center object is\n"
         "  registered, cloud_center (machine_id, center).\n"
         "  --text  the same as aligned lines for a person\n"
         "\n"
         "exit status: 0 every plug-in loaded and each of its entries initialised,\n"
         "             1 a plug-in did not load or an init code is a failure (the\n"
         "               status is still printed), or the answer cannot be read,\n"
         "             2 usage error or agent unreachable\n";
}

// Returns `status` unchanged, so callers can write return problem(...).
int CStatusCommand::problem(int status, const std::string& text) {
  err_ << kProgram << text << std::endl;
  return status;
}

}  // namespace console
