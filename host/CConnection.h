// One console connection: its socket, the bytes read but not yet handled,
// and the reply frames the client has not taken yet.
#ifndef HOST_CCONNECTION_H_
#define HOST_CCONNECTION_H_

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "frame/ec.h"

namespace host {

// Milliseconds of the monotonic clock.
long long monotonic_ms();

// Only one thread at a time reads and handles requests of a connection: its
// owner, which the server wakes for it (armed one-shot). write_reply() may
// also be called from the thread of a call answering on it, and flush() and
// expire() from the server's sweep; the output side is guarded by a mutex.
// Nothing here blocks on the client.
class CConnection {
 public:
  // Reply bytes the client may leave unread before the connection is
  // closed. Sixteen frames of the largest size: a console that reads as it
  // goes stays far below it, and 256 connections hold at most 256 MiB.
  static const std::size_t kMaxQueuedBytes = 1 << 20;

  enum ReadResult {
    kRead,    // bytes were added
    kAgain,   // nothing there now
    kClosed,  // end of stream or error
  };
  enum FrameResult {
    kFrame,     // `block` holds one whole request block
    kPartial,   // more bytes needed
    kTooLarge,  // the announced length is above the limit
  };

  // Takes over `fd`, a connected non-blocking stream socket.
  explicit CConnection(int fd);
  ~CConnection();
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  int fd() const { return fd_; }

  // Owner only: one read of what the socket holds into the buffer.
  ReadResult fill();
  // Owner only: the next whole request block in the buffer. `block` stays
  // valid until the next fill() or next_frame().
  FrameResult next_frame(const unsigned char*& block, std::size_t& length);
  // Owner only: marks the start and the end of its turn. A connection is
  // idle from the end of its owner's last turn (the last bytes received or
  // the last request answered) while no reply waits.
  void begin_turn();
  void end_turn();

  // Queues one whole reply frame (type, code, body) behind those still
  // waiting and writes what the socket takes now; the rest leaves through
  // flush(). False when the connection is dead: the client is gone, or it
  // left more than kMaxQueuedBytes unread; every later write then fails.
  bool write_reply(unsigned char type, ec::EC code, const unsigned char* body, std::size_t length);
  // Writes queued bytes while the socket takes them. False when dead.
  bool flush();
  // Whether reply bytes wait for the socket to become writable.
  bool has_output() const;
  bool dead() const;
  // Kills the connection when its oldest waiting reply was queued at least
  // `reply_wait_ms` ago (after one more flush), or when it has been idle
  // for `idle_ms`. True when it is dead.
  bool expire(long long now_ms, long long idle_ms, long long reply_wait_ms);
  // The time the connection became idle, or -1 while it is not idle.
  long long idle_since() const;
  // Kills the connection: queued replies are dropped and the socket is shut
  // down, so that its owner (now, or woken by the hang-up) closes it.
  void kill();

  // Held by the owner from its wake-up until the connection is re-armed (or
  // until just before it is deleted). One-shot arming already keeps two
  // owners apart; the lock states that order in the program, where thread
  // checkers see it, and is free when uncontended.
  std::mutex& turn() { return turn_; }

 private:
  struct Pending {
    std::vector<unsigned char> bytes;
    long long queued_ms;
  };

  void make_room();
  bool flush_locked();
  void kill_locked();

  const int fd_;
  std::vector<unsigned char> buffer_;
  std::size_t begin_;  // first byte not yet handled
  std::size_t end_;    // one past the last byte read
  std::mutex turn_;

  mutable std::mutex mutex_;   // guards the members below
  std::deque<Pending> queue_;  // oldest first
  std::size_t front_sent_;     // bytes of queue_.front() already written
  std::size_t queued_bytes_;   // unwritten bytes in queue_
  bool dead_;
  bool in_turn_;
  long long last_turn_end_ms_;
};

}  // namespace host

#endif  // HOST_CCONNECTION_H_
