// A file upload to the cloud center through the cloud-center object
// (CCloudCenterImpl::upload_file_to_cloud_center): a 20 MiB file, the
// largest the client sends, to the scripted test center (HTTPS on
// 127.0.0.1). One untimed upload first, then 5 measured ones; prints their
// wall time (min, median, max) and the largest growth of this process's
// peak resident memory during one of them, also as a ratio to the file's
// size, with its goal. The center keeps each body it receives, but it is a
// separate process: its memory is not counted here.
//
// The benchmark moves into a mount namespace of its own before anything
// else: /etc is an overlay (the machine id the object keeps lands in a
// scratch directory) and /var/log a tmpfs. The machine's own files are
// never touched. Exits 1 with the reason when it cannot measure: no private
// mounts, no test center, the peak cannot be reset or read, or an upload
// failed.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "cloud_center/CCloudCenterImpl.h"
#include "test_support/CTestCenter.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::CTestCenter;

const char kUpload[] = "/server/swfupload";
const char kAccepted[] = "{\"errorcode\":0}";
const char kVersionFile[] = "/var/log/version_control";
const char kFile[] = "upload/report.bin";
const std::size_t kFileSize = 20u << 20;
const std::size_t kWriteBlock = 64u << 10;
const int kUploads = 5;
const double kGoalGrowthVsFile = 2;

std::string config_xml(const std::string& center) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
         "  <var name=\"cloud_center\" value=\"" +
         center +
         "\"/>\n"
         "  <var name=\"upload_log\" value=\"0\"/>\n"
         "  <var name=\"version\" value=\"2.5.1\"/>\n</Data>\n";
}

// Writes `size` bytes of a varied pattern to `path` one small block at a
// time, so that the file never sits in this process's memory.
bool write_file(const std::string& path, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(kWriteBlock);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 256);
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    ssize_t n = ::write(fd, block.data(), std::min(block.size(), size - done));
    ok = n > 0 || (n < 0 && errno == EINTR);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

// Sets this process's peak resident memory (VmHWM) back to its present
// resident memory; false when the kernel does not allow it.
bool reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

// One measured upload.
struct Upload {
  double ms = 0;
  long growth_kb = 0;
};

// The peak growth is VmHWM after the upload minus VmRSS before it: the
// reset right before makes VmHWM equal to VmRSS at that moment, so what
// VmHWM reads afterwards is the highest the upload took the process, and
// the difference is what the upload added at its peak (the body buffer,
// the transfer library's buffers), however much it freed before returning.
bool measure(CCloudCenterImpl& object, const std::string& path, Upload& upload) {
  const long before_kb = bench::rss_kb();
  if (before_kb < 0 || !reset_peak_rss()) {
    std::fprintf(stderr, "bench_cloud_upload: the peak resident memory cannot be reset\n");
    return false;
  }
  const Clock::time_point start = Clock::now();
  const bool sent = object.upload_file_to_cloud_center(path);
  upload.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const long peak_kb = bench::peak_rss_kb();
  if (!sent) {
    std::fprintf(stderr, "bench_cloud_upload: the upload failed\n");
    return false;
  }
  if (peak_kb < 0) {
    std::fprintf(stderr, "bench_cloud_upload: no VmHWM in /proc/self/status\n");
    return false;
  }
  upload.growth_kb = peak_kb - before_kb;
  return true;
}

void report(std::vector<Upload>& uploads) {
  std::vector<double> ms;
  long growth_kb = 0;
  for (const Upload& upload : uploads) {
    ms.push_back(upload.ms);
    growth_kb = std::max(growth_kb, upload.growth_kb);
  }
  const double median = bench::percentile(ms, 0.5);
  bench::report("upload_20mib_ms_min", ms.front(), "ms");
  bench::report("upload_20mib_ms_median", median, "ms");
  bench::report("upload_20mib_ms_max", ms.back(), "ms");
  bench::report("upload_20mib_mib_per_s", (kFileSize >> 20) / (median / 1000), "MiB/s");
  bench::report("upload_20mib_rss_growth_kb", static_cast<double>(growth_kb), "kB", 0);
  bench::report("upload_20mib_rss_growth_vs_file", growth_kb * 1024.0 / kFileSize, "x", 2);
  bench::goal("upload_20mib_rss_growth_vs_file", "<=", kGoalGrowthVsFile);
}

}  // namespace

int main() {
  test_support::CPrivateMounts mounts;
  std::string why;
  if (!mounts.enter(why)) {
    std::fprintf(stderr, "bench_cloud_upload: cannot measure without private mounts: %s\n",
                 why.c_str());
    return 1;
  }
  test_support::TempDir center_dir;
  center_dir.make_dirs("center");
  CTestCenter center(center_dir.file("center"));
  if (!center.start() || !center.script(kUpload, {CTestCenter::Answer::with_body(kAccepted)})) {
    std::fprintf(stderr, "bench_cloud_upload: no test center: %s\n", center.error().c_str());
    return 1;
  }
  // The object logs to ./runlog/ of the working directory.
  test_support::TempDir install(true);
  install.make_dirs("runlog");
  install.make_dirs("upload");
  install.write("config.xml", config_xml(center.address()));
  std::ofstream(kVersionFile, std::ios::trunc) << install.path() << "\n";
  const std::string path = install.file(kFile);
  if (!write_file(path, kFileSize)) {
    std::fprintf(stderr, "bench_cloud_upload: cannot write %s\n", path.c_str());
    return 1;
  }

  CCloudCenterImpl object;
  if (!object.init(install.path())) {
    std::fprintf(stderr, "bench_cloud_upload: the transfer library did not initialise\n");
    return 1;
  }
  std::vector<Upload> uploads(kUploads + 1);
  bool ok = true;
  for (Upload& upload : uploads) ok = ok && measure(object, path, upload);
  object.release();
  if (!ok) return 1;
  uploads.erase(uploads.begin());  // the untimed first one
  report(uploads);
  return 0;
}
