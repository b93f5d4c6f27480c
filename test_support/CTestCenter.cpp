#include "CTestCenter.h"

#include <fcntl.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "TempDir.h"
#include "test_support/test_paths.h"

extern char** environ;

namespace test_support {

namespace {

const char kPortFile[] = "/port";
const char kScriptFile[] = "/script.json";
const char kRequestsFile[] = "/requests.jsonl";
const char kLogFile[] = "/center.log";
const char kCaFile[] = "/ca.pem";
const char kOtherCaFile[] = "/other-ca.pem";
const char kHost[] = "127.0.0.1:";
const int kPollMs = 20;

using Clock = std::chrono::steady_clock;

std::string to_hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes the center's records (well-formed, "=" padded).
std::string from_base64(const std::string& text) {
  std::string bytes;
  unsigned int bits = 0;
  int count = 0;
  for (char c : text) {
    int value = base64_value(c);
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

Json::Value answer_json(const CTestCenter::Answer& answer) {
  Json::Value json(Json::objectValue);
  json["status"] = answer.status;
  json["body_hex"] = to_hex(answer.body);
  Json::Value cuts(Json::arrayValue);
  for (std::size_t cut : answer.split_at) cuts.append(static_cast<Json::UInt64>(cut));
  json["split_at"] = cuts;
  json["pause_ms"] = answer.pause_ms;
  json["delay_ms"] = answer.delay_ms;
  json["close"] = answer.close;
  if (answer.garbage >= 0) json["garbage"] = static_cast<Json::Int64>(answer.garbage);
  return json;
}

bool write_atomically(const std::string& path, const std::string& content) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool parse_line(const std::string& line, CTestCenter::Request& request) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value json;
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &json, &errors) || !json.isObject()) {
    return false;
  }
  request.method = json["method"].asString();
  request.path = json["path"].asString();
  const Json::Value& headers = json["headers"];
  for (const std::string& name : headers.getMemberNames()) {
    request.headers[name] = headers[name].asString();
  }
  request.body = from_base64(json["body_base64"].asString());
  return true;
}

}  // namespace

const int CTestCenter::kStartTimeoutMs;
const int CTestCenter::kStopTimeoutMs;

CTestCenter::Answer CTestCenter::Answer::with_body(const std::string& body, int status) {
  Answer answer;
  answer.body = body;
  answer.status = status;
  return answer;
}

CTestCenter::CTestCenter(const std::string& dir) : dir_(dir) {}

CTestCenter::~CTestCenter() { stop(); }

std::string CTestCenter::ca_file() const { return dir_ + kCaFile; }

std::string CTestCenter::other_ca_file() const { return dir_ + kOtherCaFile; }

bool CTestCenter::start(int timeout_ms) {
  error_.clear();
  if (pid_ > 0) {
    error_ = "already running";
    return false;
  }
  std::string python = AGENT_PYTHON3;
  std::string script = AGENT_TEST_CENTER_SCRIPT;
  if (python.empty()) {
    error_ = "no python3 was found when the build was configured";
    return false;
  }
  ::unlink((dir_ + kPortFile).c_str());
  std::string log = dir_ + kLogFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv = {&python[0], &script[0], &dir_[0], nullptr};
  int failure = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    pid_ = -1;
    error_ = "cannot run " + python;
    return false;
  }
  if (await_port(timeout_ms)) return true;
  stop();
  error_ += "; its log: " + read_file(log);
  return false;
}

bool CTestCenter::await_port(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string port = read_file(dir_ + kPortFile);
    if (!port.empty()) {
      address_ = kHost + port;
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the center ended before it listened";
      return false;
    }
    if (Clock::now() >= deadline) {
      error_ = "the center wrote no port in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void CTestCenter::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  pid_ = -1;
  address_.clear();
}

bool CTestCenter::script(const std::string& path, const std::vector<Answer>& answers) {
  answers_[path] = answers;
  Json::Value paths(Json::objectValue);
  for (const auto& entry : answers_) {
    Json::Value list(Json::arrayValue);
    for (const Answer& answer : entry.second) list.append(answer_json(answer));
    paths[entry.first] = list;
  }
  Json::Value document(Json::objectValue);
  document["generation"] = ++generation_;  // a new content restarts every count
  document["answers"] = paths;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return write_atomically(dir_ + kScriptFile, Json::writeString(builder, document));
}

std::vector<CTestCenter::Request> CTestCenter::requests() const {
  std::vector<Request> requests;
  std::istringstream lines(read_file(dir_ + kRequestsFile));
  std::string line;
  while (std::getline(lines, line)) {
    Request request;
    if (parse_line(line, request)) requests.push_back(request);
  }
  return requests;
}

}  // namespace test_support
