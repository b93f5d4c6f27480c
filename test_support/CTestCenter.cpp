/*
 * Drives a scripted HTTPS center entirely through files in its directory. script() keeps every
 * path's answers in answers_ and rewrites script.json whole, with a generation number that rises
 * on each write, through a temporary file and a rename so the center never reads half a script.
 * requests() reads requests.jsonl anew on each call and decodes each line back into a Request.
 * Starting and stopping are left to a CPythonServer that runs the center script and logs to
 * center.log.
 */
#include "CTestCenter.h"

#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "TempDir.h"
#include "test_support/test_paths.h"

namespace test_support {

namespace {

const char kScriptFile[] = "/script.json";
const char kRequestsFile[] = "/requests.jsonl";
const char kCaFile[] = "/ca.pem";
const char kOtherCaFile[] = "/other-ca.pem";

// Two lowercase digits per byte, high nibble first: byte 0xA3 gives "a3", so bodies of any bytes
// can travel in JSON text.
std::string to_hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

// Any other character, "=" padding included, gives -1 and is skipped by from_base64.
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
  // Example: for "TWE=", T (19) and W (22) make 12 bits, whose top 8 give 'M' (77) with 4 left; E
  // (4) brings 10 bits, whose top 8 give 'a' (97) with 2 left, which are dropped; "=" is skipped,
  // so the result is "Ma".
  for (char c : text) {
    int value = base64_value(c);
    if (value < 0) continue;
    // Old bits that shift out of the unsigned int are never needed, since only the lowest `count`
    // bits are still to be emitted.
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
  // The key is written only when set, so its absence stands for an ordinary answer.
  if (answer.garbage >= 0) json["garbage"] = static_cast<Json::Int64>(answer.garbage);
  return json;
}

bool write_atomically(const std::string& path, const std::string& content) {
  // The content goes to path + ".tmp" first; the rename then replaces path in one step, so the
  // center sees either the old script or the new one.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // The stream is closed at the end of this block, before the rename.
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool parse_line(const std::string& line, CTestCenter::Request& request) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value json;
  std::string errors;
  // A line that is not valid JSON, or not an object, is rejected, and requests() leaves it out.
  if (!reader->parse(line.data(), line.data() + line.size(), &json, &errors) || !json.isObject()) {
    return false;
  }
  // Missing members read as empty strings.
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

CTestCenter::Answer CTestCenter::Answer::with_body(const std::string& body, int status) {
  Answer answer;
  answer.body = body;
  answer.status = status;
  return answer;
}

// The server runs the configured center script over the same directory, names itself "the center"
// in errors and logs to center.log.
CTestCenter::CTestCenter(const std::string& dir)
    : dir_(dir), server_(AGENT_TEST_CENTER_SCRIPT, dir, "the center", "center.log") {}

CTestCenter::~CTestCenter() { stop(); }

std::string CTestCenter::ca_file() const { return dir_ + kCaFile; }

std::string CTestCenter::other_ca_file() const { return dir_ + kOtherCaFile; }

// error_ is handed to the server, which clears it and fills it on failure, so error() always
// reflects the last start.
bool CTestCenter::start(int timeout_ms) { return server_.start(timeout_ms, error_); }

void CTestCenter::stop() { server_.stop(); }

bool CTestCenter::script(const std::string& path, const std::vector<Answer>& answers) {
  // Only this path's answers are replaced; the whole map is written out below, so the other paths
  // keep theirs.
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
  // Empty indentation writes the document compactly.
  builder["indentation"] = "";
  return write_atomically(dir_ + kScriptFile, Json::writeString(builder, document));
}

std::vector<CTestCenter::Request> CTestCenter::requests() const {
  std::vector<Request> requests;
  // The whole file is re-read on each call, so the result holds every request logged up to now.
  std::istringstream lines(read_file(dir_ + kRequestsFile));
  std::string line;
  while (std::getline(lines, line)) {
    Request request;
    if (parse_line(line, request)) requests.push_back(request);
  }
  return requests;
}

}  // namespace test_support
