#include "host/CServer.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace host {

namespace {

// Reads of one connection per wake-up before giving other events a turn.
const int kReadsPerWake = 16;
// Pause after running out of file descriptors, so accept does not spin.
const useconds_t kFdExhaustedPauseUs = 10000;
// The sweep runs four times per shortest time-out, at most once a second, so
// a connection is closed at most a quarter late.
const long long kMaxSweepPeriodMs = 1000;
const long long kMinSweepPeriodMs = 10;

long long sweep_period_ms(const ServerTimeouts& timeouts) {
  long long period = std::min(timeouts.idle_ms, timeouts.reply_wait_ms) / 4;
  return std::max(kMinSweepPeriodMs, std::min(kMaxSweepPeriodMs, period));
}

}  // namespace

CServer::CServer(const CRequestHandler& handler, unsigned threads, ServerTimeouts timeouts)
    : handler_(handler),
      thread_count_(threads == 0 ? 1 : threads),
      timeouts_(timeouts),
      listen_fd_(-1),
      epoll_fd_(-1),
      stop_fd_(-1),
      timer_fd_(-1),
      listen_tag_(0),
      stop_tag_(0),
      timer_tag_(0) {}

CServer::~CServer() { stop(); }

bool CServer::start(int listen_fd, std::string& error) {
  listen_fd_ = listen_fd;
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (epoll_fd_ < 0 || stop_fd_ < 0 || timer_fd_ < 0) {
    error = std::string("cannot create the epoll set: ") + std::strerror(errno);
    stop();
    return false;
  }
  epoll_event stop_event;
  std::memset(&stop_event, 0, sizeof stop_event);
  stop_event.events = EPOLLIN;  // level-triggered: wakes every worker
  stop_event.data.ptr = &stop_tag_;
  // The timer starts with the first connection (set_sweeping).
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, stop_fd_, &stop_event) != 0 ||
      !arm(timer_fd_, &timer_tag_, EPOLL_CTL_ADD) ||
      !arm(listen_fd_, &listen_tag_, EPOLL_CTL_ADD)) {
    error = std::string("cannot watch the socket: ") + std::strerror(errno);
    stop();
    return false;
  }
  try {
    for (unsigned i = 0; i < thread_count_; ++i) workers_.emplace_back(&CServer::work, this);
  } catch (const std::system_error& failure) {
    error = std::string("cannot start a worker thread: ") + failure.what();
    stop();
    return false;
  }
  return true;
}

void CServer::stop() {
  if (stop_fd_ >= 0) {
    std::uint64_t one = 1;
    ssize_t written = ::write(stop_fd_, &one, sizeof one);
    (void)written;  // a counter that is already non-zero wakes the workers as well
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    for (CConnection* connection : connections_) delete connection;
    connections_.clear();
  }
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  if (timer_fd_ >= 0) ::close(timer_fd_);
  epoll_fd_ = stop_fd_ = timer_fd_ = -1;
}

bool CServer::arm(int fd, void* tag, int operation, bool writable) {
  epoll_event event;
  std::memset(&event, 0, sizeof event);
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  if (writable) event.events |= EPOLLOUT;
  event.data.ptr = tag;
  return ::epoll_ctl(epoll_fd_, operation, fd, &event) == 0;
}

void CServer::work() {
  for (;;) {
    epoll_event event;
    int ready = ::epoll_wait(epoll_fd_, &event, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (ready == 0) continue;
    if (event.data.ptr == &stop_tag_) return;
    if (event.data.ptr == &listen_tag_) {
      accept_all();
    } else if (event.data.ptr == &timer_tag_) {
      sweep();
    } else {
      serve(static_cast<CConnection*>(event.data.ptr));
    }
  }
}

void CServer::accept_all() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        ::usleep(kFdExhaustedPauseUs);
      }
      break;
    }
    CConnection* connection = nullptr;
    {
      std::lock_guard<std::mutex> lock(connections_mutex_);
      if ((connections_.size() < kMaxConnections || make_room()) &&
          (sweeping_ || set_sweeping(true))) {
        connection = new CConnection(fd);
        connections_.insert(connection);
      }
    }
    if (connection == nullptr) {
      ::close(fd);
      continue;
    }
    if (!arm(fd, connection, EPOLL_CTL_ADD)) drop(connection);
  }
  arm(listen_fd_, &listen_tag_, EPOLL_CTL_MOD);
}

// Makes room for one more connection by killing the one idle longest; its
// owner closes it when woken by the hang-up. Connections still closing this
// way count against a second kMaxConnections, which bounds the table when
// they come faster than they close. Call with connections_mutex_ held.
bool CServer::make_room() {
  if (connections_.size() >= 2 * kMaxConnections) return false;
  CConnection* idlest = nullptr;
  long long idlest_since = 0;
  for (CConnection* connection : connections_) {
    long long since = connection->idle_since();
    if (since >= 0 && (idlest == nullptr || since < idlest_since)) {
      idlest = connection;
      idlest_since = since;
    }
  }
  if (idlest != nullptr) idlest->kill();
  return idlest != nullptr;
}

void CServer::serve(CConnection* connection) {
  std::unique_lock<std::mutex> turn(connection->turn());
  connection->begin_turn();
  bool healthy = connection->flush();
  for (int round = 0; healthy && round < kReadsPerWake; ++round) {
    CConnection::ReadResult read = connection->fill();
    healthy = answer_frames(*connection) && read != CConnection::kClosed;
    if (read == CConnection::kAgain) break;
  }
  connection->end_turn();
  if (!healthy || !arm(connection->fd(), connection, EPOLL_CTL_MOD, connection->has_output())) {
    turn.unlock();
    drop(connection);
  }
}

// Answers every whole request in the buffer. False when the connection must
// be closed: a frame above the limit, or a reply that could not be written.
bool CServer::answer_frames(CConnection& connection) {
  for (;;) {
    const unsigned char* block = nullptr;
    std::size_t length = 0;
    CConnection::FrameResult frame = connection.next_frame(block, length);
    if (frame == CConnection::kTooLarge) return false;
    if (frame == CConnection::kPartial) return !connection.dead();
    handler_.handle(block, length, connection);
    if (connection.dead()) return false;
  }
}

// Writes what waits for slow readers and kills connections past a time-out.
// Killing only shuts the socket down: the owner closes it, so a connection
// is deleted by no other thread than its owner. The connection set's lock
// keeps each one alive while it is looked at.
void CServer::sweep() {
  std::uint64_t expirations = 0;
  ssize_t got = ::read(timer_fd_, &expirations, sizeof expirations);
  (void)got;  // nothing to read only when another wake-up was quicker
  long long now = monotonic_ms();
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    for (CConnection* connection : connections_) {
      connection->expire(now, timeouts_.idle_ms, timeouts_.reply_wait_ms);
    }
    if (connections_.empty() && sweeping_) set_sweeping(false);
  }
  arm(timer_fd_, &timer_tag_, EPOLL_CTL_MOD);
}

bool CServer::set_sweeping(bool on) {
  itimerspec period;
  std::memset(&period, 0, sizeof period);  // all zero: stopped
  if (on) {
    long long period_ms = sweep_period_ms(timeouts_);
    period.it_interval.tv_sec = period_ms / 1000;
    period.it_interval.tv_nsec = (period_ms % 1000) * 1000000;
    period.it_value = period.it_interval;
  }
  if (::timerfd_settime(timer_fd_, 0, &period, nullptr) != 0) return false;
  sweeping_ = on;
  return true;
}

void CServer::drop(CConnection* connection) {
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    connections_.erase(connection);
  }
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, connection->fd(), nullptr);
  delete connection;
}

}  // namespace host
