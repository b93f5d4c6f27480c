// Round trip of one small call (echo_u32) through agent_host, with 1 and 8
// concurrent clients, next to a raw Unix-socket echo server answering with a
// frame of the same size. The echo server is a process of its own (this
// program run again with kServeSwitch), like agent_host, and the two take
// turns in short windows (agent, raw, agent, raw, ...), so both see the same
// load on a shared machine. Prints BENCH and GOAL lines: calls per second
// and latency percentiles of each side, and the median over the window
// pairs of raw calls/s divided by agent calls/s (goal: at most 1.5 with one
// client); with 8 clients, the agent's p99 goal is under 1 ms.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/CRawEchoServer.h"
#include "frame/wire.h"
#include "platform/base/CRpcService.h"
#include "test_support/CHostProcess.h"
#include "test_support/TempDir.h"

namespace {

typedef std::chrono::steady_clock Clock;

const char kServeSwitch[] = "--raw-echo-server";
const double kWindowSeconds = 0.1;
const int kWindowPairs = 30;
const double kWarmUpSeconds = 0.1;
const unsigned kEchoValue = 42;
const double kGoalRatio1Client = 1.5;
const double kGoalP99Us8Clients = 1000;

// The request block of echo_u32(kEchoValue); empty on failure.
std::string echo_request() {
  rpc::CRpcService service;
  rpc::IRpcFactory* factory = service.factory();
  rpc::IRequest* request = factory->create_request("echo_u32");
  if (request == nullptr) return std::string();
  unsigned value = kEchoValue;
  request->params()->append(factory->create_value(rpc::kTypeUInt32, &value, rpc::kCopy));
  std::string payload(request->size(), '\0');
  std::size_t written = request->serialize(&payload[0], payload.size());
  request->release();
  if (written != payload.size()) return std::string();
  return wire::make_request_block("ITestIface", payload);
}

// One call: the request frame out, frames in until the final one, whose
// body lands in `final_body`.
bool round_trip(int fd, const std::string& block, std::string& final_body) {
  if (!wire::write_frame(fd, block.data(), block.size())) return false;
  do {
    if (!wire::read_frame(fd, final_body, wire::kMaxReplyBody) || final_body.empty()) return false;
  } while (static_cast<unsigned char>(final_body[0]) != wire::kFrameFinal);
  return true;
}

// The raw echo server's process: serves `socket` with the reply body kept
// in `reply_path`, says "ready" on standard output, and stops when its
// standard input closes.
int serve_raw(const std::string& socket, const std::string& reply_path) {
  std::ifstream file(reply_path, std::ios::binary);
  std::string reply((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  CRawEchoServer raw(reply);
  if (reply.empty() || !raw.start(socket)) {
    std::fprintf(stderr, "bench_rpc: the raw echo server could not serve %s\n", socket.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char byte;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  raw.stop();
  return 0;
}

// The raw echo server run as a child process of its own. Not thread-safe.
class RawEchoProcess {
 public:
  RawEchoProcess() {}
  ~RawEchoProcess() { stop(); }
  RawEchoProcess(const RawEchoProcess&) = delete;
  RawEchoProcess& operator=(const RawEchoProcess&) = delete;

  // Starts it and waits until it serves; false when it does not.
  bool start(const std::string& socket, const std::string& reply_path) {
    int control[2], ready[2];
    if (::pipe2(control, O_CLOEXEC) != 0) return false;
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      ::close(control[0]);
      ::close(control[1]);
      return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(control[0], STDIN_FILENO);
      ::dup2(ready[1], STDOUT_FILENO);
      std::vector<std::string> args = {"bench_rpc", kServeSwitch, socket, reply_path};
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(&arg[0]);
      argv.push_back(nullptr);
      ::execv("/proc/self/exe", argv.data());
      ::_exit(127);
    }
    ::close(control[0]);
    ::close(ready[1]);
    control_fd_ = control[1];
    std::string said;
    char buffer[16];
    ssize_t got;
    while (pid_ > 0 && said.find('\n') == std::string::npos &&
           ((got = ::read(ready[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))) {
      if (got > 0) said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    return pid_ > 0 && said == "ready\n";
  }

  // Closes its standard input and waits for it; its exit status, -1 when
  // none runs or it did not exit.
  int stop() {
    if (control_fd_ >= 0) ::close(control_fd_);
    control_fd_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int control_fd_ = -1;
};

// `clients` connections to one server, closed on destruction.
class Connections {
 public:
  Connections(const std::string& socket, int clients) {
    for (int i = 0; i < clients; ++i) {
      int fd = wire::connect_unix(socket);
      if (fd < 0) return;
      fds_.push_back(fd);
    }
  }
  ~Connections() {
    for (int fd : fds_) ::close(fd);
  }
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

// What one side's windows gave together.
struct Side {
  std::vector<float> latencies_us;
  double calls = 0;
  double seconds = 0;
};

// One thread per connection calls for `seconds`; the window's calls per
// second, or -1 on a failed call. Latencies go to `side` when given.
double run_window(const std::vector<int>& fds, const std::string& block, double seconds,
                  Side* side) {
  std::vector<std::vector<float> > latencies(fds.size());
  std::atomic<bool> failed(false);
  Clock::time_point start = Clock::now();
  Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    threads.emplace_back([&, i] {
      std::string body;
      for (Clock::time_point now = Clock::now(); now < end;) {
        if (!round_trip(fds[i], block, body)) {
          failed = true;
          return;
        }
        Clock::time_point done = Clock::now();
        latencies[i].push_back(std::chrono::duration<float, std::micro>(done - now).count());
        now = done;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::size_t calls = 0;
  for (const auto& list : latencies) calls += list.size();
  if (failed || calls == 0) return -1;
  if (side != nullptr) {
    for (const auto& list : latencies) {
      side->latencies_us.insert(side->latencies_us.end(), list.begin(), list.end());
    }
    side->calls += calls;
    side->seconds += elapsed;
  }
  return calls / elapsed;
}

void print_side(const std::string& prefix, const std::string& suffix, Side& side) {
  std::vector<double> samples(side.latencies_us.begin(), side.latencies_us.end());
  bench::report(prefix + "_calls_per_s_" + suffix, side.calls / side.seconds, "calls/s", 0);
  bench::report(prefix + "_p50_" + suffix, bench::percentile(samples, 0.5), "us");
  bench::report(prefix + "_p99_" + suffix, bench::percentile(samples, 0.99), "us");
}

// The agent and the raw server with `clients` clients each, in turns;
// prints the figures under `suffix`. False when a call or connection fails.
bool compare(const std::string& agent_socket, const std::string& raw_socket,
             const std::string& block, int clients, const std::string& suffix) {
  Connections agent(agent_socket, clients);
  Connections raw(raw_socket, clients);
  if (static_cast<int>(agent.fds().size()) != clients ||
      static_cast<int>(raw.fds().size()) != clients) {
    return false;
  }
  if (run_window(agent.fds(), block, kWarmUpSeconds, nullptr) < 0 ||
      run_window(raw.fds(), block, kWarmUpSeconds, nullptr) < 0) {
    return false;
  }
  Side agent_side, raw_side;
  std::vector<double> ratios;
  for (int pair = 0; pair < kWindowPairs; ++pair) {
    double agent_rate = run_window(agent.fds(), block, kWindowSeconds, &agent_side);
    double raw_rate = run_window(raw.fds(), block, kWindowSeconds, &raw_side);
    if (agent_rate < 0 || raw_rate < 0) return false;
    ratios.push_back(raw_rate / agent_rate);
  }
  print_side("rpc", suffix, agent_side);
  print_side("raw_echo", suffix, raw_side);
  const std::string ratio = "rpc_vs_raw_ratio_" + suffix;
  bench::report(ratio, bench::percentile(ratios, 0.5), "x", 2);
  bench::report(ratio + "_min", ratios.front(), "x", 2);  // sorted by percentile()
  bench::report(ratio + "_max", ratios.back(), "x", 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kServeSwitch) return serve_raw(argv[2], argv[3]);
  std::string block = echo_request();
  if (block.empty()) {
    std::fprintf(stderr, "bench_rpc: could not build the request\n");
    return 1;
  }
  test_support::TempDir dir;
  test_support::CHostProcess host(dir.file("host.log"));
  if (!host.start(std::string(AGENT_BIN_DIR) + "/agent_host", dir.path(), AGENT_LIB_DIR,
                  "test_iface")) {
    std::fprintf(stderr, "bench_rpc: %s\n", host.error().c_str());
    return 1;
  }
  // The raw server answers with exactly the host's final frame.
  std::string reply_body;
  int fd = wire::connect_unix(host.socket_path());
  bool probed = fd >= 0 && round_trip(fd, block, reply_body);
  if (fd >= 0) ::close(fd);
  std::ofstream(dir.file("raw.reply"), std::ios::binary) << reply_body;
  RawEchoProcess raw;
  if (!probed || !raw.start(dir.file("raw.sock"), dir.file("raw.reply"))) {
    std::fprintf(stderr, "bench_rpc: could not probe the host or start the raw server\n");
    return 1;
  }
  bench::report("rpc_reply_frame_size", reply_body.size(), "bytes", 0);
  const struct {
    int clients;
    const char* suffix;
  } runs[] = {{1, "1client"}, {8, "8clients"}};
  int status = 0;
  for (const auto& run : runs) {
    if (!compare(host.socket_path(), dir.file("raw.sock"), block, run.clients, run.suffix)) {
      std::fprintf(stderr, "bench_rpc: a run with %d client(s) failed\n", run.clients);
      status = 1;
    }
  }
  bench::goal("rpc_vs_raw_ratio_1client", "<=", kGoalRatio1Client);
  bench::goal("rpc_p99_8clients", "<", kGoalP99Us8Clients);
  if (raw.stop() != 0) {
    std::fprintf(stderr, "bench_rpc: the raw echo server did not exit cleanly\n");
    status = 1;
  }
  if (host.stop() != 0) {
    std::fprintf(stderr, "bench_rpc: agent_host did not exit cleanly on SIGTERM\n");
    status = 1;
  }
  return status;
}
