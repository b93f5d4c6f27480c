// A console client speaking raw frames to a host's socket, for the tests of
// agent_host and of its server.
#ifndef TESTS_HOST_CONSOLECLIENT_H_
#define TESTS_HOST_CONSOLECLIENT_H_

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frame/rpc.h"
#include "frame/wire.h"

namespace test_host {

struct Frame {
  unsigned char type = 0;
  ec::EC code = 0;
  std::string body;  // serialized reply, may be empty
};

// One console connection; reads give up after 30 s.
class Client {
 public:
  explicit Client(const std::string& socket_path) : fd_(wire::connect_unix(socket_path)) {
    timeval timeout = {30, 0};
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send_raw(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  bool send_block(const std::string& block) {
    return wire::write_frame(fd_, block.data(), block.size());
  }
  bool read(Frame& frame) {
    std::string body;
    if (!wire::read_frame(fd_, body, wire::kMaxReplyBody) || body.size() < wire::kReplyHeader) {
      return false;
    }
    frame.type = static_cast<unsigned char>(body[0]);
    frame.code = wire::get_u32(reinterpret_cast<const unsigned char*>(body.data()) + 1);
    frame.body = body.substr(wire::kReplyHeader);
    return true;
  }
  // Sends `block` and reads frames up to and including the final one.
  std::vector<Frame> call(const std::string& block) {
    std::vector<Frame> frames;
    if (!send_block(block)) return frames;
    Frame frame;
    while (read(frame)) {
      frames.push_back(frame);
      if (frame.type != wire::kFrameIntermediate) break;
    }
    return frames;
  }
  // True when the host closed the connection (end of stream).
  bool closed_by_host() {
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
};

// `block` with its frame length in front.
inline std::string framed(const std::string& block) {
  unsigned char prefix[wire::kFrameLengthSize];
  wire::put_u32(prefix, static_cast<std::uint32_t>(block.size()));
  return std::string(reinterpret_cast<char*>(prefix), sizeof prefix) + block;
}

// A request block for `method` of `iface` with the given arguments (taken
// over).
inline std::string request_block(rpc::IRpcFactory& factory, const std::string& iface,
                                 const std::string& method,
                                 const std::vector<rpc::IParams*>& args) {
  rpc::IRequest* made = factory.create_request(method);
  for (rpc::IParams* arg : args) made->params()->append(arg);
  std::string payload(made->size(), '\0');
  made->serialize(&payload[0], payload.size());
  made->release();
  return wire::make_request_block(iface, payload);
}

inline rpc::IParams* u32(rpc::IRpcFactory& factory, unsigned int value) {
  return factory.create_value(rpc::kTypeUInt32, &value, rpc::kCopy);
}

}  // namespace test_host

#endif  // TESTS_HOST_CONSOLECLIENT_H_
