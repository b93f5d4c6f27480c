#include "bench/CRawEchoServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/wire.h"

namespace {

const std::size_t kReadBuffer = 64 * 1024;  // grows for a larger frame

bool send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool CRawEchoServer::start(const std::string& path) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  path_ = path;
  acceptor_ = std::thread(&CRawEchoServer::accept_loop, this);
  return true;
}

void CRawEchoServer::stop() {
  if (listen_fd_ < 0) return;
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
  acceptor_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  ::unlink(path_.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void CRawEchoServer::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.emplace_back(&CRawEchoServer::serve, this, fd);
  }
}

// The least a server can do per request: wait until the socket is readable,
// one read for whatever has come (every whole frame in it is answered) and
// one send of the reply frame, which is built once. Waiting in poll() and
// then reading, as the host does through epoll, turned out faster than
// sleeping in a blocking read() (a round trip of 21 instead of 25 us at the
// median on a 2-core virtual machine), so the floor takes that way too.
void CRawEchoServer::serve(int fd) {
  std::string reply(wire::kFrameLengthSize + reply_.size(), '\0');
  wire::put_u32(reinterpret_cast<unsigned char*>(&reply[0]),
                static_cast<std::uint32_t>(reply_.size()));
  reply.replace(wire::kFrameLengthSize, reply_.size(), reply_);
  std::vector<unsigned char> buffer(kReadBuffer);
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) buffer.resize(2 * buffer.size());
    pollfd readable = {fd, POLLIN, 0};
    if (::poll(&readable, 1, -1) < 0 && errno != EINTR) break;
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    std::size_t used = 0;
    while (filled - used >= wire::kFrameLengthSize) {
      const std::size_t length = wire::get_u32(buffer.data() + used);
      if (length > wire::kMaxRequestBody) {
        ::close(fd);
        return;
      }
      if (filled - used < wire::kFrameLengthSize + length) break;
      used += wire::kFrameLengthSize + length;
      if (!send_all(fd, reply)) {
        ::close(fd);
        return;
      }
    }
    std::memmove(buffer.data(), buffer.data() + used, filled - used);
    filled -= used;
  }
  ::close(fd);
}
