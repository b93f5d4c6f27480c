/*
 * Routes each request block from a connection. handle() splits off the interface name. An empty
 * name goes to answer_host(), which parses the method and fills a reply through the status or the
 * directory. Any other known name goes to call(), which hands the whole block to the realization.
 * Each path writes one final frame; intermediate frames come only from the command's callback into
 * send_intermediate() while call_func() runs.
 */
#include "host/CRequestHandler.h"

#include <cstring>
#include <string>

#include "frame/wire.h"
#include "platform/base/CCommand.h"

namespace host {

namespace {

const unsigned char* body_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

CRequestHandler::CRequestHandler(const CPluginLoader& plugins, rpc::IRpcFactory& factory,
                                 fwbase::IBlockAllocator& allocator, const CStatus& status)
    : plugins_(plugins),
      factory_(factory),
      allocator_(allocator),
      directory_(plugins, factory),
      status_(status) {}

void CRequestHandler::handle(const unsigned char* block, std::size_t length,
                             CConnection& connection) const {
  std::string iface;
  const unsigned char* payload = nullptr;
  std::size_t payload_length = 0;
  if (!wire::split_request_block(block, length, iface, payload, payload_length)) {
    connection.write_reply(wire::kFrameFinal, ec::kHostBadBlock, nullptr, 0);
    return;
  }
  if (iface.empty()) {
    std::string reply;
    ec::EC code = answer_host(payload, payload_length, reply);
    connection.write_reply(wire::kFrameFinal, code, body_of(reply), reply.size());
    return;
  }
  rpc::IIfaceRealize* realize = plugins_.find(iface);
  if (realize == nullptr) {
    connection.write_reply(wire::kFrameFinal, ec::kHostNoInterface, nullptr, 0);
    return;
  }
  call(*realize, block, length, connection);
}

ec::EC CRequestHandler::answer_host(const unsigned char* payload, std::size_t length,
                                    std::string& reply) const {
  reply.clear();
  // The request only yields the method name and is released before any branch returns.
  rpc::IRequest* request = factory_.create_request(std::string());
  if (request == nullptr) return ec::kRpcCreateRequest;
  const bool parsed = request->parse(payload, length);
  const std::string method = parsed ? request->method() : std::string();
  request->release();
  if (!parsed) return ec::kRpcParse;
  if (method != wire::kDirectoryMethod && method != wire::kStatusMethod) return ec::kRpcNoMethod;

  // The reply starts with code kRpcOk; fill() adds the results and serialize() turns them into
  // bytes.
  rpc::IReply* made = factory_.create_reply(nullptr, ec::kRpcOk);
  if (made == nullptr) return ec::kRpcCreateReply;
  ec::EC code = method == wire::kStatusMethod ? status_.fill(*made) : directory_.fill(*made);
  if (ec::succeeded(code)) code = serialize(*made, reply);
  made->release();
  return code;
}

ec::EC CRequestHandler::serialize(const rpc::IReply& reply, std::string& out) {
  std::size_t size = reply.size();
  // Checked before the buffer is sized, so an oversize reply allocates nothing.
  if (size > rpc::kMaxReplySize) return ec::kRpcReplyTooLong;
  out.assign(size, '\0');
  // A size of zero skips serialize(); a count that differs empties out, so no partial reply is
  // sent.
  if (size > 0 && reply.serialize(&out[0], size) != size) {
    out.clear();
    return ec::kRpcSizeMismatch;
  }
  return ec::kRpcOk;
}

void CRequestHandler::call(rpc::IIfaceRealize& realize, const unsigned char* block,
                           std::size_t length, CConnection& connection) const {
  fwbase::IDataBlock* request = nullptr;
  ec::EC code = allocator_.alloc(request, length);
  if (ec::failed(code) || request == nullptr) {
    connection.write_reply(wire::kFrameFinal, ec::failed(code) ? code : ec::kFwNoMemory,
                           nullptr, 0);
    return;
  }
  // The realization gets the whole block, header included, not only the payload split off in
  // handle().
  std::memcpy(request->buffer(), block, length);
  request->set_length(length);

  // Each intermediate frame the realization sends goes straight to this connection, ahead of the
  // final frame written below.
  rpc::CCommand command([&connection](ec::EC sent_code, fwbase::IDataBlock* sent) {
    return send_intermediate(connection, sent_code, sent);
  });
  fwbase::IDataBlock* reply = nullptr;
  code = realize.call_func(request, reply, &command);
  request->release();

  const unsigned char* body = nullptr;
  std::size_t body_length = 0;
  if (reply != nullptr && reply->length() > rpc::kMaxReplySize) {
    // The code is replaced and the body left empty; the reply block is still released below.
    code = ec::kFwTooLarge;  // the client would refuse the frame
  } else if (reply != nullptr) {
    body = reply->data();
    body_length = reply->length();
  }
  connection.write_reply(wire::kFrameFinal, code, body, body_length);
  if (reply != nullptr) reply->release();
}

ec::EC CRequestHandler::send_intermediate(CConnection& connection, ec::EC code,
                                          fwbase::IDataBlock* block) {
  bool written = false;
  if (block != nullptr && block->length() > rpc::kMaxReplySize) {
    // The block is released on every path, so a caller that passes it gives up ownership.
    block->release();
    return ec::kFwTooLarge;
  }
  if (block != nullptr) {
    written = connection.write_reply(wire::kFrameIntermediate, code, block->data(),
                                     block->length());
    block->release();
  } else {
    written = connection.write_reply(wire::kFrameIntermediate, code, nullptr, 0);
  }
  // A failed write goes back to the realization as kFwIo.
  return written ? ec::kFwOk : ec::kFwIo;
}

}  // namespace host
