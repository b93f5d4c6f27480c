// Throughput of the text helpers next to the system tools doing the same
// work in the same run, the two taking turns: the MD5 of a 256 MB file
// (md5sum), Base64 of a 64 MB file into another file and back (coreutils
// base64 -w 0, base64 -d, with the same block sizes through stdio; goal:
// faster than the tool both ways), and GBK to UTF-8 of 1 MB of Chinese text.
// Prints BENCH and GOAL lines; exits 1 when a tool is missing or a result
// differs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "test_support/TempDir.h"
#include "utility/Base64.h"
#include "utility/CConv.h"
#include "utility/md5wrapper.h"

namespace {

typedef std::chrono::steady_clock Clock;

const std::size_t kMiB = 1 << 20;
const std::size_t kMd5FileSize = 256 * kMiB;
const std::size_t kBase64Size = 64 * kMiB;
const std::size_t kChineseSize = 1 * kMiB;
const int kRounds = 7;
// The blocks coreutils base64 moves through stdio: encoding reads 30 KiB of
// bytes and writes their 40 KiB of text, decoding reads 4 KiB of text and
// writes its 3 KiB of bytes. Both are whole Base64 groups.
const std::size_t kEncodeBlock = 3 * 1024 * 10;
const std::size_t kDecodeBlock = 4 * 1024;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_of(const std::function<void()>& work) {
  Clock::time_point start = Clock::now();
  work();
  return seconds_since(start);
}

// Best wall times of kRounds runs of `first` and `second` taking turns, so
// that both see the same load on a shared machine (which one goes first
// alternates too). Returns the median over the rounds of second's time
// divided by first's: how many times faster first was, next to second.
double best_times(const std::function<void()>& first, const std::function<void()>& second,
                  double* first_best, double* second_best) {
  *first_best = *second_best = 1e30;
  std::vector<double> ratios;
  for (int i = 0; i < kRounds; ++i) {
    double first_time = 0, second_time = 0;
    if (i % 2 == 0) {
      first_time = time_of(first);
      second_time = time_of(second);
    } else {
      second_time = time_of(second);
      first_time = time_of(first);
    }
    *first_best = std::min(*first_best, first_time);
    *second_best = std::min(*second_best, second_time);
    ratios.push_back(second_time / first_time);
  }
  return bench::percentile(ratios, 0.5);
}

// Full path of `name` on PATH, or "" when it is not there.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Runs `program` with `args` (no shell), its output going to `out_path`.
bool run(const std::string& program, const std::vector<std::string>& args,
         const std::string& out_path) {
  std::vector<char*> argv;
  std::string name = program;
  argv.push_back(&name[0]);
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path) {
  std::string data;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
      data.resize(static_cast<std::size_t>(size));
      data.resize(std::fread(&data[0], 1, data.size(), file));
    }
  }
  std::fclose(file);
  return data;
}

bool write_file(const std::string& path, const std::string& data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && ok;
}

// Deterministic bytes that do not compress to nothing.
void fill_pseudo_random(std::string& data, unsigned long long seed) {
  for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    for (int k = 0; k < 8; ++k) data[i + k] = static_cast<char>(seed >> (8 * k));
  }
}

bool bench_md5(const test_support::TempDir& dir) {
  std::string md5sum = find_program("md5sum");
  if (md5sum.empty()) {
    std::fprintf(stderr, "bench_text: no md5sum on PATH to compare the MD5 with\n");
    return false;
  }
  std::string path = dir.file("md5.bin");
  {
    std::string chunk(kMiB, '\0');
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    for (std::size_t i = 0; i < kMd5FileSize / kMiB; ++i) {
      fill_pseudo_random(chunk, 88172645463325252ULL + i);
      std::fwrite(chunk.data(), 1, chunk.size(), file);
    }
    if (std::fclose(file) != 0) return false;
  }
  utility::md5wrapper md5;
  std::string ours;
  bool tool_ok = run(md5sum, {path}, dir.file("md5sum.out"));  // also warms the page cache
  double tool_time = 0, our_time = 0;
  best_times([&] { tool_ok = tool_ok && run(md5sum, {path}, dir.file("md5sum.out")); },
             [&] { ours = md5.getHashFromFile(path); }, &tool_time, &our_time);
  std::string theirs = read_file(dir.file("md5sum.out")).substr(0, 32);
  if (!tool_ok || theirs != ours) {
    std::fprintf(stderr, "md5 differs: ours %s, md5sum %s\n", ours.c_str(), theirs.c_str());
    return false;
  }
  double mb = kMd5FileSize / double(kMiB);
  bench::report("md5wrapper_file_256MB", mb / our_time, "MB/s");
  bench::report("md5sum_file_256MB", mb / tool_time, "MB/s");
  bench::report("md5wrapper_vs_md5sum", 100.0 * tool_time / our_time, "%");
  ::unlink(path.c_str());
  return true;
}

// Encodes (or decodes) one file into another as coreutils base64 does:
// blocks of the tool's sizes read and written through stdio's default
// buffers. False on an I/O or decoding failure.
bool stream_file(const std::string& from, const std::string& to, bool encode) {
  const std::size_t block = encode ? kEncodeBlock : kDecodeBlock;
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = in != nullptr && out != nullptr;
  std::vector<char> chunk(block);
  std::size_t got = 0;
  while (ok && (got = std::fread(chunk.data(), 1, block, in)) > 0) {
    char* text = nullptr;
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
    if (encode) {
      utility::Base64::encode(text, length, reinterpret_cast<unsigned char*>(chunk.data()), got);
    } else {
      utility::Base64::decode(bytes, length, chunk.data(), got);
    }
    const void* result = encode ? static_cast<void*>(text) : static_cast<void*>(bytes);
    ok = result != nullptr && std::fwrite(result, 1, length, out) == length;
    delete[] text;
    delete[] bytes;
  }
  if (in != nullptr) ok = std::ferror(in) == 0 && ok;
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  return ok;
}

// The base64 of GNU coreutils on PATH, or "" (with the reason on stderr).
std::string find_coreutils_base64(const test_support::TempDir& dir) {
  std::string base64 = find_program("base64");
  if (base64.empty()) {
    std::fprintf(stderr, "bench_text: no base64 on PATH to compare the Base64 coding with\n");
    return base64;
  }
  std::string version_path = dir.file("base64.version");
  if (!run(base64, {"--version"}, version_path) ||
      read_file(version_path).find("coreutils") == std::string::npos) {
    std::fprintf(stderr, "bench_text: %s is not the coreutils base64\n", base64.c_str());
    return std::string();
  }
  return base64;
}

// Prints our and the tool's best throughput over `mb` and the median speed
// ratio of the rounds, with its goal: faster than the tool.
void report_against_tool(const std::string& ours, const std::string& tool, const std::string& ratio,
                         double mb, double our_time, double tool_time, double speed_ratio) {
  bench::report(ours, mb / our_time, "MB/s");
  bench::report(tool, mb / tool_time, "MB/s");
  bench::report(ratio, speed_ratio, "x", 2);
  bench::goal(ratio, ">", 1);
}

bool bench_base64(const test_support::TempDir& dir) {
  std::string base64 = find_coreutils_base64(dir);
  if (base64.empty()) return false;
  std::string data(kBase64Size, '\0');
  fill_pseudo_random(data, 0x9E3779B97F4A7C15ULL);
  std::string data_path = dir.file("b64.bin");
  std::string our_text = dir.file("b64.ours.txt");
  std::string tool_text = dir.file("b64.tool.txt");
  std::string our_back = dir.file("b64.ours.back");
  std::string tool_back = dir.file("b64.tool.back");
  if (!write_file(data_path, data)) return false;

  // File to file both ways, the tool and ours from the same input file.
  bool tool_ok = true, our_ok = true;
  double encode_time = 0, tool_encode_time = 0, decode_time = 0, tool_decode_time = 0;
  const double encode_ratio =
      best_times([&] { our_ok = our_ok && stream_file(data_path, our_text, true); },
                 [&] {
                   tool_ok = tool_ok && run(base64, {"-w", "0", data_path}, tool_text);
                 },
                 &encode_time, &tool_encode_time);
  const double decode_ratio =
      best_times([&] { our_ok = our_ok && stream_file(tool_text, our_back, false); },
                 [&] {
                   tool_ok = tool_ok && run(base64, {"-d", tool_text}, tool_back);
                 },
                 &decode_time, &tool_decode_time);
  if (!tool_ok || !our_ok || read_file(our_text) != read_file(tool_text) ||
      read_file(our_back) != data || read_file(tool_back) != data) {
    std::fprintf(stderr, "bench_text: base64 results differ (ours %s, tool %s)\n",
                 our_ok ? "ran" : "failed", tool_ok ? "ran" : "failed");
    return false;
  }
  double mb = kBase64Size / double(kMiB);
  report_against_tool("base64_encode_file_64MB", "coreutils_base64_encode_64MB",
                      "base64_encode_file_vs_coreutils", mb, encode_time, tool_encode_time,
                      encode_ratio);
  report_against_tool("base64_decode_file_64MB", "coreutils_base64_decode_64MB",
                      "base64_decode_file_vs_coreutils", mb, decode_time, tool_decode_time,
                      decode_ratio);
  for (const std::string& path : {data_path, our_text, tool_text, our_back, tool_back}) {
    ::unlink(path.c_str());
  }
  return true;
}

bool bench_gbk() {
  const char kSentence[] = u8"检测到异常登录，来源地址 10.0.0.8；磁盘使用率超过阈值。";
  std::string sentence = utility::CConv::utf8_to_gbk_string(kSentence);
  if (sentence.empty()) return false;
  std::string gbk;
  while (gbk.size() + sentence.size() <= kChineseSize) gbk += sentence;
  std::size_t converted = 0;
  int calls = 0;
  Clock::time_point start = Clock::now();
  do {
    converted += utility::CConv::gbk_to_utf8_string(gbk.c_str()).size();
    ++calls;
  } while (seconds_since(start) < 1.0);
  double elapsed = seconds_since(start);
  if (converted == 0) return false;
  bench::report("gbk_to_utf8_string_1MB", calls * (gbk.size() / double(kMiB)) / elapsed, "MB/s");
  return true;
}

}  // namespace

int main() {
  test_support::TempDir dir;
  bool ok = bench_gbk();
  ok = bench_base64(dir) && ok;
  ok = bench_md5(dir) && ok;
  return ok ? 0 : 1;
}
