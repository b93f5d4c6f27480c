// agentctl logs printing one 3 MB record: GBK text to UTF-8, JSON escaping
// and the line itself. One record is all Chinese text; the other has a byte
// GBK has no character for every 16 bytes, each of which the conversion
// replaces and steps over.
// Prints BENCH lines; exits 1 when a record cannot be stored or printed.
#include <cstdio>
#include <sstream>
#include <string>

#include "bench/BenchReport.h"
#include "console/CLogPrinter.h"
#include "host/objects/CLogStore.h"
#include "host/objects/host_objects.h"
#include "test_support/TempDir.h"

namespace {

const std::size_t kRecordSize = 3 * 1024 * 1024;
const int kRuns = 3;

// Median milliseconds of printing the one record `content` is stored in.
bool bench_record(const std::string& name, const std::string& piece) {
  std::string content;
  while (content.size() + piece.size() <= kRecordSize) content += piece;
  test_support::TempDir dir;
  dir.make_dirs("runlog");
  SystemRadLog log;
  log.content = content;
  if (host::CLogStore(host::log_database_path(dir.path())).append(log) != ec::kFwOk) {
    std::fprintf(stderr, "bench_console: cannot store the %s record\n", name.c_str());
    return false;
  }
  bool printed = true;
  double us = bench::median_us(kRuns, [&] {
    std::ostringstream out;
    std::string error;
    printed = console::CLogPrinter::print(dir.path(), 1, out, error) && printed;
  });
  if (!printed) {
    std::fprintf(stderr, "bench_console: cannot print the %s record\n", name.c_str());
    return false;
  }
  bench::report("console_logs_3mb_" + name + "_ms", us / 1000, "ms");
  return true;
}

}  // namespace

int main() {
  bool ok = bench_record("chinese", "\xC4\xDA\xB4\xE6\xB8\xE6\xBE\xAF");
  ok = bench_record("invalid_1_in_16", "abcdefghijklmno\xFF") && ok;
  return ok ? 0 : 1;
}
