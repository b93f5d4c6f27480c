/*
 * Carries out a parsed command line. run picks the command: list and call first go through open to
 * connect and load the agent's directory, while blacklist, monitor, web and status are handed to
 * their own classes with the socket and remaining words. call finds the method's signature, builds
 * a request block from the JSON arguments, sends it and prints each reply frame as a JSON line.
 * Failures go through problem, which writes one prefixed line to err_ and returns the exit status
 * to pass back.
 */
#include "console/CConsole.h"

#include <sstream>
#include <utility>

#include "console/CBlacklistCommand.h"
#include "console/CJsonParams.h"
#include "console/CLogPrinter.h"
#include "console/CMonitorCommand.h"
#include "console/COrderedJson.h"
#include "console/CRequestBlock.h"
#include "console/CSignatureParser.h"
#include "console/CStatusCommand.h"
#include "console/CWebCommand.h"
#include "console/Released.h"
#include "console/ReplyCode.h"
#include "frame/wire.h"
#include "utility/CGbkConverter.h"

namespace console {

namespace {

const char kProgram[] = "agentctl: ";
const char kIndent[] = "    ";

}  // namespace

int CConsole::run(const CCommandLine::Options& options) {
  if (options.command == "list") return list(options);
  if (options.command == "call") return call(options);
  if (options.command == "logs") return logs(options);
  if (options.command == "blacklist") {
    return CBlacklistCommand(factory_, out_, err_).run(options.socket, options.args);
  }
  if (options.command == "monitor") {
    return CMonitorCommand(factory_, out_, err_).run(options.socket, options.args);
  }
  if (options.command == "web") {
    return CWebCommand(factory_, out_, err_).run(options.socket, options.args);
  }
  if (options.command == "status") {
    return CStatusCommand(factory_, out_, err_).run(options.socket, options.args);
  }
  return problem(kExitUsage, "unknown command \"" + options.command + "\"");
}

int CConsole::open(const std::string& socket, CAgentClient& client, CDirectory& directory) {
  std::string error;
  // A failed connection is a usage-level problem (exit 2, agent unreachable); a connected agent
  // whose directory cannot be loaded is a failed call (exit 1).
  if (!client.connect(socket, error)) return problem(kExitUsage, error);
  if (!directory.load(client, factory_, error)) return problem(kExitFailed, error);
  return kExitOk;
}

int CConsole::list(const CCommandLine::Options& options) {
  CAgentClient client;
  CDirectory directory;
  int status = open(options.socket, client, directory);
  if (status != kExitOk) return status;
  // The message is printed but the status stays kExitOk, because an empty directory is a valid
  // answer.
  if (directory.entries().empty()) out_ << "no interface loaded\n";
  const CDirectory::Entry* previous = nullptr;
  for (const CDirectory::Entry& entry : directory.entries()) {
    // A header is printed whenever the interface differs from the previous entry's, so entries of
    // one interface must come together. An entry with an empty method contributes only its
    // interface line.
    if (previous == nullptr || previous->iface != entry.iface) print_interface(entry);
    if (!entry.method.empty()) {
      out_ << kIndent << utility::CGbkConverter::to_utf8(entry.method) << "  "
           << utility::CGbkConverter::to_utf8(entry.signature) << "  "
           << utility::CGbkConverter::to_utf8(entry.description) << "\n";
    }
    previous = &entry;
  }
  out_.flush();
  return kExitOk;
}

void CConsole::print_interface(const CDirectory::Entry& entry) {
  out_ << utility::CGbkConverter::to_utf8(entry.iface) << "  " << utility::CGbkConverter::to_utf8(entry.guid)
       << "  " << utility::CGbkConverter::to_utf8(entry.iface_description) << "\n";
}

int CConsole::call(const CCommandLine::Options& options) {
  // check_command only lets call through with at least two words, and these two reads depend on
  // that.
  const std::string& iface = options.args[0];
  const std::string& method = options.args[1];
  CAgentClient client;
  CDirectory directory;
  int status = open(options.socket, client, directory);
  if (status != kExitOk) return status;
  const CDirectory::Entry* entry = directory.find(iface, method);
  if (entry == nullptr) {
    // Telling the two misses apart lets the message point to agentctl list only when the interface
    // itself is unknown.
    if (!directory.has_interface(iface)) {
      return problem(kExitUsage, "unknown interface \"" + iface + "\" (see agentctl list)");
    }
    return problem(kExitUsage, "interface " + iface + " has no method \"" + method + "\"");
  }
  Signature signature;
  std::string error;
  // The signature text comes from the agent's directory, so one that cannot be parsed is exit 1
  // rather than a command-line error.
  if (!CSignatureParser::parse(entry->signature, signature, error)) {
    return problem(kExitFailed, iface + "." + method + ": " + error);
  }
  std::string block;
  std::vector<std::string> args(options.args.begin() + 2, options.args.end());
  status = build_request(*entry, signature, args, block);
  if (status != kExitOk) return status;

  bool final_ok = false;
  // Runs once per frame as it arrives. Every frame is printed, but only the final frame's outcome
  // is kept. An earlier failed frame does not change the exit status, and a call that ends without
  // a final frame exits 1.
  auto on_frame = [&](const CAgentClient::Frame& frame) {
    bool ok = print_frame(frame, signature);
    if (frame.final) final_ok = ok;
  };
  if (!client.call(block, on_frame, error)) return problem(kExitFailed, error);
  return final_ok ? kExitOk : kExitFailed;
}

int CConsole::logs(const CCommandLine::Options& options) {
  std::string error;
  if (!CLogPrinter::print(options.install_dir, options.limit, out_, error)) {
    return problem(kExitFailed, "cannot read the log records: " + error);
  }
  return kExitOk;
}

int CConsole::build_request(const CDirectory::Entry& entry, const Signature& signature,
                            const std::vector<std::string>& args, std::string& block) {
  std::string name = entry.iface + "." + entry.method;
  // The count must match exactly: a method with two inputs given three words fails with 'takes 2
  // argument(s) ..., got 3' and exit 2.
  if (args.size() != signature.inputs.size()) {
    std::ostringstream text;
    text << name << " takes " << signature.inputs.size() << " argument(s) "
         << utility::CGbkConverter::to_utf8(entry.signature) << ", got " << args.size();
    return problem(kExitUsage, text.str());
  }
  Released<rpc::IRequest> request(factory_.create_request(entry.method));
  if (!request || request->params() == nullptr) {
    return problem(kExitFailed, "could not make the request for " + name);
  }
  CJsonParams converter(factory_);
  // Each word is read as strict JSON, then converted against the input type at the same position
  // and appended to the request's parameters in order. The first bad argument stops the build and
  // is numbered from 1 in the message.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string where = "argument " + std::to_string(i + 1);
    Json::Value json;
    std::string error;
    if (!CJsonParams::parse(args[i], json, error)) {
      return problem(kExitUsage, where + " is " + error);
    }
    if (!converter.append(signature.inputs[i], json, *request->params(), where, error)) {
      return problem(kExitUsage, name + ": " + error);
    }
  }
  std::string error;
  CRequestBlock::Outcome made = CRequestBlock::make(entry.iface, *request, block, error);
  if (made == CRequestBlock::kMade) return kExitOk;
  // A request too large to send is reported as a usage error (exit 2); any other failure to make
  // the block is exit 1.
  return problem(made == CRequestBlock::kTooLarge ? kExitUsage : kExitFailed, error);
}

bool CConsole::print_frame(const CAgentClient::Frame& frame, const Signature& signature) {
  ec::EC code = frame.code;
  COrderedJson results = COrderedJson::array();
  bool readable = true;
  if (!frame.reply.empty()) {
    // A non-empty reply is parsed and its code replaces the frame's own. An empty reply keeps the
    // frame's code and an empty results array.
    Released<rpc::IReply> reply(factory_.create_reply(nullptr, 0));
    readable = reply && reply->parse(frame.reply.data(), frame.reply.size());
    if (readable) {
      code = reply->code();
      if (reply->results() != nullptr) {
        results = CJsonParams::results_to_json(signature.outputs, *reply->results());
      }
    }
  }
  // An unreadable reply never counts as success, whatever code the frame carried.
  bool ok = readable && code_ok(code);
  COrderedJson line = COrderedJson::object();
  line.add("code", COrderedJson::from_string(ec::to_text(code)))
      .add("ok", COrderedJson::from_bool(ok))
      .add("results", std::move(results));
  // std::endl flushes each line, so frames appear as they arrive rather than when the call ends.
  out_ << line.text() << std::endl;
  if (!readable) problem(kExitFailed, "the agent sent a reply that cannot be read");
  if (code == ec::kRpcReplyTooLong) {
    problem(kExitFailed, "the reply was longer than " + std::to_string(rpc::kMaxReplySize) +
                             " bytes; the agent made no reply (" + ec::to_text(code) + ")");
  }
  return ok;
}

int CConsole::problem(int status, const std::string& text) {
  err_ << kProgram << text << std::endl;
  return status;
}

}  // namespace console
