/*
 * Buffers one client socket's input and queues the reply frames going back to it. The owner thread
 * calls fill() to read into buffer_, then next_frame() to take length-prefixed request blocks from
 * the bytes between begin_ and end_, with begin_turn() and end_turn() around its handling. Replies
 * from any thread go through write_reply(), which builds a whole frame, appends it to queue_ under
 * mutex_ and sends what a non-blocking send takes. The sweep's expire() kills stalled or idle
 * connections, and kill_locked() is the one place that marks a connection dead and shuts its
 * socket.
 */
#include "host/CConnection.h"

#include <errno.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "frame/wire.h"

namespace host {

namespace {

// Bytes asked of the socket per read.
const std::size_t kReadChunk = 16 * 1024;

}  // namespace

// Monotonic, so wall-clock changes do not shift idle or stall times; 3 s and 250000000 ns give
// 3250.
long long monotonic_ms() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// last_turn_end_ms_ starts at creation, so a client that never sends still goes idle.
CConnection::CConnection(int fd)
    : fd_(fd),
      begin_(0),
      end_(0),
      front_sent_(0),
      queued_bytes_(0),
      dead_(false),
      in_turn_(false),
      last_turn_end_ms_(monotonic_ms()) {}

CConnection::~CConnection() { ::close(fd_); }

// Rewinds for free when everything read has been handled, else moves unhandled bytes to the front
// only when under a chunk is free. Example: size 16384, begin_ 10000, end_ 16000 moves 6000 bytes
// to 0, then resizes to 22384.
void CConnection::make_room() {
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (begin_ > 0 && buffer_.size() - end_ < kReadChunk) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < kReadChunk) buffer_.resize(end_ + kReadChunk);
}

CConnection::ReadResult CConnection::fill() {
  make_room();
  for (;;) {
    // One recv per call, so the owner parses what arrived before reading more.
    ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return kRead;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kAgain;
    // n == 0 is the end of the stream; any other error is reported the same way.
    return kClosed;
  }
}

CConnection::FrameResult CConnection::next_frame(const unsigned char*& block, std::size_t& length) {
  std::size_t held = end_ - begin_;
  if (held < wire::kFrameLengthSize) return kPartial;
  const unsigned char* start = buffer_.data() + begin_;
  std::size_t body = wire::get_u32(start);
  // Checked before waiting for the body, so an oversized frame is refused without buffering it.
  if (body > wire::kMaxRequestBody) return kTooLarge;
  if (held - wire::kFrameLengthSize < body) return kPartial;
  block = start + wire::kFrameLengthSize;
  length = body;
  // `block` points into buffer_, which make_room() may move or reallocate on the next fill().
  begin_ += wire::kFrameLengthSize + body;
  return kFrame;
}

void CConnection::begin_turn() {
  std::lock_guard<std::mutex> lock(mutex_);
  in_turn_ = true;
}

void CConnection::end_turn() {
  std::lock_guard<std::mutex> lock(mutex_);
  in_turn_ = false;
  last_turn_end_ms_ = monotonic_ms();
}

bool CConnection::write_reply(unsigned char type, ec::EC code, const unsigned char* body,
                              std::size_t length) {
  if (body == nullptr) length = 0;
  Pending frame;
  frame.bytes.resize(wire::kFrameLengthSize + wire::kReplyHeader + length);
  unsigned char* header = frame.bytes.data();
  // The length counts the 5-byte reply header plus the body: a 10-byte body gives 15, and a
  // 19-byte frame.
  wire::put_u32(header, static_cast<std::uint32_t>(wire::kReplyHeader + length));
  header[wire::kFrameLengthSize] = type;
  wire::put_u32(header + wire::kFrameLengthSize + 1, code);
  if (length > 0) std::memcpy(header + wire::kFrameLengthSize + wire::kReplyHeader, body, length);
  frame.queued_ms = monotonic_ms();

  // The frame is built outside the lock, so only the queueing and sending contend.
  std::lock_guard<std::mutex> lock(mutex_);
  if (dead_) return false;
  queued_bytes_ += frame.bytes.size();
  queue_.push_back(std::move(frame));
  return flush_locked();
}

bool CConnection::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  return flush_locked();
}

bool CConnection::flush_locked() {
  while (!dead_ && !queue_.empty()) {
    const std::vector<unsigned char>& front = queue_.front().bytes;
    // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
    ssize_t n = ::send(fd_, front.data() + front_sent_, front.size() - front_sent_,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Zero bytes sent, or any other error, counts as the client being gone.
    if (n <= 0) {
      kill_locked();
      break;
    }
    front_sent_ += static_cast<std::size_t>(n);
    queued_bytes_ -= static_cast<std::size_t>(n);
    // A partial send keeps front_sent_, so the next send resumes mid-frame.
    if (front_sent_ == front.size()) {
      queue_.pop_front();
      front_sent_ = 0;
    }
  }
  // Checked after sending, so bytes the socket took at once never count against the limit.
  if (queued_bytes_ > kMaxQueuedBytes) kill_locked();
  return !dead_;
}

bool CConnection::has_output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty();
}

bool CConnection::dead() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dead_;
}

bool CConnection::expire(long long now_ms, long long idle_ms, long long reply_wait_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Flushing first keeps a reply that can now be written from counting as stalled.
  if (!flush_locked()) return true;
  bool stalled = !queue_.empty() && now_ms - queue_.front().queued_ms >= reply_wait_ms;
  bool idle = queue_.empty() && !in_turn_ && now_ms - last_turn_end_ms_ >= idle_ms;
  if (stalled || idle) kill_locked();
  return dead_;
}

long long CConnection::idle_since() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dead_ || in_turn_ || !queue_.empty() ? -1 : last_turn_end_ms_;
}

void CConnection::kill() {
  std::lock_guard<std::mutex> lock(mutex_);
  kill_locked();
}

void CConnection::kill_locked() {
  // Repeat kills do nothing, so the socket is shut down once.
  if (dead_) return;
  dead_ = true;
  queue_.clear();
  queued_bytes_ = front_sent_ = 0;
  // Reads now see the end of the stream, and an armed wait reports the
  // hang-up: the owner closes the connection, here or on another thread.
  ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace host
