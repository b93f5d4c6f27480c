/*
 * Runs one named method of the agent from start to finish. open() connects and loads the
 * directory. invoke() then looks the method up in that directory, parses its published signature,
 * converts the JSON inputs into a request, sends it as one block and folds every reply frame into
 * one JSON value per output. The on_frame callback shares failure, unreadable, answered and values
 * with invoke(), so once a failure code or an unreadable reply is seen, later frames are ignored.
 * gather() renders one reply's results through CJsonParams and merges them. problem() is the one
 * place that writes messages to err.
 */
#include "console/CMethodCaller.h"

#include <sstream>
#include <utility>

#include "console/CConsole.h"
#include "console/CJsonParams.h"
#include "console/CRequestBlock.h"
#include "console/CSignatureParser.h"
#include "console/Released.h"
#include "console/ReplyCode.h"
#include "utility/CGbkConverter.h"

namespace console {

namespace {

const char kProgram[] = "agentctl: ";

}  // namespace

int CMethodCaller::open(const std::string& socket) {
  std::string error;
  // A connection failure gives the usage status and a directory failure gives the failed status,
  // which are the two statuses open() documents.
  if (!client_.connect(socket, error)) return problem(CConsole::kExitUsage, error);
  if (!directory_.load(client_, factory_, error)) return problem(CConsole::kExitFailed, error);
  return CConsole::kExitOk;
}

int CMethodCaller::invoke(const std::string& method, const std::vector<Json::Value>& inputs,
                          std::vector<Result>& results, ec::EC& failure, TypeNode* input_type) {
  const std::string name = iface_ + "." + method;
  // The outputs are reset before any early return, so a caller never reads values left over from
  // an earlier call.
  results.clear();
  failure = 0;
  last_code_ = 0;
  const CDirectory::Entry* entry = directory_.find(iface_, method);
  if (entry == nullptr) {
    // The message tells a missing method apart from a missing interface; for a missing interface
    // it names the plug-in given to the constructor.
    return problem(
        CConsole::kExitFailed,
        directory_.has_interface(iface_)
            ? "the agent's " + iface_ + " has no method " + method
            : "the agent has no " + iface_ + " interface; is the " + plugin_ + " plug-in loaded?");
  }
  Signature signature;
  std::string error;
  // A signature that does not parse counts as a mismatch, and so does one whose input count
  // differs from the inputs given. The signature is converted from GBK before it is shown.
  if (!CSignatureParser::parse(entry->signature, signature, error) ||
      signature.inputs.size() != inputs.size()) {
    return problem(CConsole::kExitFailed, "the agent's " + name + " has the signature " +
                                              utility::CGbkConverter::to_utf8(entry->signature) +
                                              ", which this console does not expect");
  }
  if (input_type != nullptr && !signature.inputs.empty()) *input_type = signature.inputs[0];
  Released<rpc::IRequest> request(factory_.create_request(method));
  if (!request || request->params() == nullptr)
    return problem(CConsole::kExitFailed, "could not make the request for " + name);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Inputs are appended in signature order. Each CJsonParams holds only the factory reference,
    // and its errors are led by the qualified name, e.g. "IFoo.bar".
    if (!CJsonParams(factory_).append(signature.inputs[i], inputs[i], *request->params(), name,
                                      error))
      return problem(CConsole::kExitFailed,
                     "the values do not fit the agent's signature: " + error);
  }
  std::string block;
  if (CRequestBlock::make(iface_, *request, block, error) != CRequestBlock::kMade)
    return problem(CConsole::kExitFailed, error);

  // Array outputs start as empty JSON arrays so that gather() can append each frame's elements to
  // them; every other output starts null and is replaced.
  std::vector<Json::Value> values(signature.outputs.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (signature.outputs[i].kind == TypeNode::kArray) values[i] = Json::Value(Json::arrayValue);
  std::string unreadable;
  bool answered = false;
  auto on_frame = [&](const CAgentClient::Frame& frame) {
    if (failure != 0 || !unreadable.empty()) return;  // the first problem stands
    ec::EC code = frame.code;
    Released<rpc::IReply> reply;
    // When a frame has a reply body, its code comes from the parsed reply and not from the frame.
    if (!frame.reply.empty()) {
      reply.reset(factory_.create_reply(nullptr, 0));
      if (!reply || !reply->parse(frame.reply.data(), frame.reply.size())) {
        unreadable = "the agent sent a reply that cannot be read";
        return;
      }
      code = reply->code();
    }
    // This is updated for every frame used, so after the call it holds the last frame's code, or
    // the failing frame's code, because later frames are skipped.
    last_code_ = code;
    if (!code_ok(code)) {
      failure = code;
      return;
    }
    if (!reply) return;  // an intermediate frame without a reply carries nothing
    if (!gather(*reply, signature, values)) {
      unreadable = "the agent's reply to " + name + " has no results";
      return;
    }
    // Only a final frame whose results were gathered marks the call as answered; a call that ends
    // after intermediate replies only has no results.
    answered = answered || frame.final;
  };
  if (!client_.call(block, on_frame, error)) return problem(CConsole::kExitFailed, error);
  // The checks run in a fixed order: transport error, unreadable reply, failure code and then
  // missing final reply. A failure code is returned without a message because the caller reports
  // it.
  if (!unreadable.empty()) return problem(CConsole::kExitFailed, unreadable);
  if (failure != 0) return CConsole::kExitFailed;
  if (!answered)
    return problem(CConsole::kExitFailed, "the agent's reply to " + name + " has no results");
  // Moved, not copied: a listing can hold thousands of records.
  for (std::size_t i = 0; i < values.size(); ++i)
    results.push_back(Result{std::move(values[i]), signature.outputs[i]});
  return CConsole::kExitOk;
}

bool CMethodCaller::gather(rpc::IReply& reply, const Signature& signature,
                           std::vector<Json::Value>& values) {
  // A reply without a results list fits only a method that has no outputs.
  if (reply.results() == nullptr) return signature.outputs.empty();
  if (reply.results()->count() != signature.outputs.size()) return false;
  Json::Value parsed;
  // The results are rendered as JSON text and parsed back. For example, outputs [u32, array] and
  // the text [5,["a","b"]] set values[0] to 5 and append "a" and "b" to values[1].
  std::istringstream text(CJsonParams::results_to_json(signature.outputs, *reply.results()).text());
  Json::CharReaderBuilder builder;
  std::string error;
  if (!Json::parseFromStream(builder, text, &parsed, &error) || !parsed.isArray() ||
      parsed.size() != values.size())
    return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Json::Value& value = parsed[static_cast<Json::ArrayIndex>(i)];
    if (signature.outputs[i].kind == TypeNode::kArray) {
      if (!value.isArray()) return false;
      for (const Json::Value& element : value) values[i].append(element);
    } else {
      values[i] = value;
    }
  }
  return true;
}

int CMethodCaller::problem(int status, const std::string& text) {
  // std::endl flushes, so each message appears at once.
  err_ << kProgram << text << std::endl;
  return status;
}

}  // namespace console
