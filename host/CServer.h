// Serves the console connections of a listening socket with a pool of
// worker threads sharing one epoll set: each worker waits for one event,
// handles that connection inline (read, answer whole requests, re-arm),
// then waits again. Connections are armed one-shot, so one connection is
// handled by one thread at a time, and a long call holds only its own
// worker. No worker waits on a client: replies the client does not take at
// once wait in its connection and leave when epoll reports it writable, and
// a periodic sweep closes connections that are idle or leave a reply
// untaken too long.
#ifndef HOST_CSERVER_H_
#define HOST_CSERVER_H_

#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "host/CConnection.h"
#include "host/CRequestHandler.h"

namespace host {

// How long the server waits on a client before closing its connection.
struct ServerTimeouts {
  long long idle_ms = 30000;        // no request in progress, no bytes received
  long long reply_wait_ms = 10000;  // a reply frame the client does not take
};

class CServer {
 public:
  // When this many connections are open, a new one takes the place of the
  // one idle longest, or is closed at once when none is idle.
  static const std::size_t kMaxConnections = 256;

  // `handler` must outlive the server.
  CServer(const CRequestHandler& handler, unsigned threads,
          ServerTimeouts timeouts = ServerTimeouts());
  // Stops the workers.
  ~CServer();
  CServer(const CServer&) = delete;
  CServer& operator=(const CServer&) = delete;

  // Starts the workers on `listen_fd`, a listening non-blocking socket that
  // stays the caller's. False with `error` set when the epoll set or a
  // thread cannot be made; nothing then runs.
  bool start(int listen_fd, std::string& error);
  // Wakes every worker, waits for each to finish its current request, and
  // closes every connection. Idempotent; call from the thread that started.
  void stop();

 private:
  void work();
  void accept_all();
  bool make_room();
  void serve(CConnection* connection);
  bool answer_frames(CConnection& connection);
  bool arm(int fd, void* tag, int operation, bool writable = false);
  void sweep();
  // Starts (true) or stops the sweep's timer. Call with connections_mutex_ held.
  bool set_sweeping(bool on);
  void drop(CConnection* connection);

  const CRequestHandler& handler_;
  const unsigned thread_count_;
  const ServerTimeouts timeouts_;
  int listen_fd_;
  int epoll_fd_;
  int stop_fd_;   // eventfd: readable once stop() ran
  int timer_fd_;  // timerfd: the sweep's period
  std::vector<std::thread> workers_;
  std::mutex connections_mutex_;
  std::unordered_set<CConnection*> connections_;  // guarded by connections_mutex_
  // Whether the sweep's timer runs: only while there are connections, so an
  // idle host does not wake every second. Guarded by connections_mutex_.
  bool sweeping_ = false;
  // Addresses that tag the listening socket, the stop event and the sweep
  // timer in epoll.
  char listen_tag_;
  char stop_tag_;
  char timer_tag_;
};

}  // namespace host

#endif  // HOST_CSERVER_H_
