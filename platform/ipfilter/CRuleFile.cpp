#include "platform/ipfilter/CRuleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <set>

#include "frame/fwbase.h"
#include "platform/ipfilter/CIpRange.h"
#include "utility/CAtomicFile.h"
#include "utility/CIpText.h"
#include "utility/CUnixHelper.h"
#include "utility/open_regular.h"
#include "utility/write_all.h"

namespace ipfilter {

const std::size_t CRuleFile::kMaxLineBytes;
const std::size_t CRuleFile::kMaxFileBytes;
const std::size_t CRuleFile::kMaxEntries;
const std::size_t CRuleFile::kMaxReportedLines;
const unsigned long CRuleFile::kFormatVersion;

namespace {

const mode_t kRuleFileMode = 0640;
// The first line names the format and its version; readers of an older,
// plain one-range-per-line form see a version they do not know instead of
// silently taking the journal's removals for malformed lines.
const char kFormatTag[] = "# ip-blacklist-rules v";
const char kHeader[] =
    "# ip-blacklist-rules v2\n"
    "# one range a.b.c.d-e.f.g.h per line, then journal lines\n"
    "# \"+ range ;\" (added) and \"- range ;\" (removed), in order\n";

// "+ " or "- " opens a journal line, " ;" closes it.
const char kAddedMark = '+';
const char kRemovedMark = '-';
const char kJournalEnd[] = " ;";

// A journal line's range text, or null when `line` is not a journal line;
// `complete` says whether it carries its closing mark.
const char* journal_range(char* line, bool& added, bool& complete) {
  if ((line[0] != kAddedMark && line[0] != kRemovedMark) || line[1] != ' ') return nullptr;
  added = line[0] == kAddedMark;
  std::size_t length = std::strlen(line);
  while (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  const std::size_t end_mark = sizeof kJournalEnd - 1;
  complete = length >= 2 + end_mark && std::strcmp(line + length - end_mark, kJournalEnd) == 0;
  if (complete) line[length - end_mark] = '\0';
  return line + 2;
}

bool blank_or_comment(const char* line) {
  while (*line == ' ' || *line == '\t' || *line == '\r') ++line;
  return *line == '\0' || *line == '#';
}

void note_bad_line(CRuleFile::Contents& contents, unsigned long number) {
  if (contents.bad_lines.size() < CRuleFile::kMaxReportedLines)
    contents.bad_lines.push_back(number);
  ++contents.bad_count;
}

uint64_t key_of(uint32_t start, uint32_t end) { return (uint64_t(start) << 32) | end; }

// Copies of a file kept before a rewrite that would lose lines.
const char kKeptInfix[] = ".malformed-";
const int kKeepAttempts = 100;

void log_line(const void* self, const std::string& text) { FW_LOG_FAILURE(self, text.c_str()); }

bool write_ranges(utility::CAtomicFile& file, const std::vector<rpc::IpScope>& ranges) {
  if (!file.begin(kRuleFileMode, utility::CAtomicFile::ModeRule::kExact) ||
      !file.write(kHeader, sizeof kHeader - 1))
    return false;
  // Lines are formatted straight into a chunk: a save of a large list is
  // bound by the disk, not by text formatting.
  char chunk[64 * 1024];
  char* end = chunk;
  for (const rpc::IpScope& range : ranges) {
    if (chunk + sizeof chunk - end <=
        static_cast<std::ptrdiff_t>(utility::CIpText::kMaxRangeText)) {
      if (!file.write(chunk, static_cast<std::size_t>(end - chunk))) return false;
      end = chunk;
    }
    end = utility::CIpText::format_range_to(end, range.start_ip, range.end_ip);
    *end++ = '\n';
  }
  return file.write(chunk, static_cast<std::size_t>(end - chunk)) && file.commit();
}

// Whether `first_line` names a format version above ours: such a file is
// unreadable to us (and so never replaced).
bool newer_format(const char* first_line, CRuleFile::Contents& contents) {
  const std::size_t tag = sizeof kFormatTag - 1;
  if (std::strncmp(first_line, kFormatTag, tag) != 0) return false;
  char* end = nullptr;
  const unsigned long version = std::strtoul(first_line + tag, &end, 10);
  if (end == first_line + tag || version <= CRuleFile::kFormatVersion) return false;
  contents.unreadable = true;
  contents.error = "format v" + std::to_string(version) + " is newer than this reader (v" +
                   std::to_string(CRuleFile::kFormatVersion) + ")";
  return true;
}

enum class Applied { kOk, kMalformed, kFull };

// Applies one range line or complete journal line to `kept`, which takes at
// most `limit` ranges.
Applied apply_line(char* line, std::set<uint64_t>& kept, std::size_t limit) {
  bool added = true, complete = true;
  const char* text = journal_range(line, added, complete);
  if (text == nullptr) text = line;
  uint32_t start = 0, end = 0;
  if (!complete || !CIpRange::parse(text, start, end) || !CIpRange::valid(start, end))
    return Applied::kMalformed;
  const uint64_t key = key_of(start, end);
  if (!added) {
    kept.erase(key);
  } else if (kept.count(key) == 0) {
    if (kept.size() >= limit) return Applied::kFull;
    kept.insert(key);
  }
  return Applied::kOk;
}

}  // namespace

CRuleFile::Contents CRuleFile::parse(std::istream& in) {
  Contents contents;
  std::set<uint64_t> kept;  // (start << 32) | end
  char line[kMaxLineBytes + 1];
  unsigned long number = 0;
  std::size_t consumed = 0;
  while (true) {
    in.getline(line, sizeof line);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    bool too_long = false;
    if (in.fail() && !in.eof() && got == sizeof line - 1) {
      // Over-long line: skip the rest of it without keeping it.
      in.clear();
      while (in.get() != '\n' && in.good()) ++consumed;
      too_long = true;
    } else if (got == 0 && in.eof()) {
      break;
    }
    ++number;
    consumed += got;
    if (consumed > kMaxFileBytes) {
      contents.truncated = true;
      break;
    }
    // Bytes stored in `line`; a NUL among them makes the line malformed.
    const std::size_t stored = too_long ? kMaxLineBytes : (in.eof() ? got : got - 1);
    if (number == 1 && newer_format(line, contents)) break;
    if (too_long || std::strlen(line) != stored) {
      note_bad_line(contents, number);
    } else if (!blank_or_comment(line)) {
      const Applied applied = apply_line(line, kept, kMaxEntries);
      if (applied == Applied::kMalformed) note_bad_line(contents, number);
      if (applied == Applied::kFull) {
        contents.truncated = true;
        break;
      }
    }
    if (!in.good()) break;
  }
  if (contents.unreadable) return contents;
  contents.ranges.reserve(kept.size());
  for (uint64_t key : kept)
    contents.ranges.push_back(
        rpc::IpScope{static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key), 0});
  return contents;
}

CRuleFile::Contents CRuleFile::load(const std::string& path) {
  Contents contents;
  const int fd = utility::open_regular(path);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    contents.missing = error == ENOENT && ::lstat(path.c_str(), &st) != 0;
    contents.unreadable = !contents.missing;
    if (contents.unreadable)
      contents.error = error == EINVAL ? "not a regular file" : std::strerror(error);
    return contents;
  }
  __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in);  // closes fd
  std::istream in(&buffer);
  errno = 0;
  contents = parse(in);
  if (in.bad()) {
    contents.unreadable = true;
    contents.error = std::strerror(errno != 0 ? errno : EIO);
  }
  return contents;
}

bool CRuleFile::save(const std::string& path, const std::vector<rpc::IpScope>& ranges,
                     std::string* error) {
  utility::CAtomicFile file(path);
  const bool ok = write_ranges(file, ranges);
  if (!ok && error != nullptr) *error = file.error().empty() ? "write failed" : file.error();
  return ok;
}

bool CRuleFile::append(const std::string& path, const std::vector<RangeChange>& changes,
                       const FileStamp& expected, FileStamp* written) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The file opened must be the one last written: checked on the open file,
  // so that nothing swapped in at the path is written to.
  if (!(FileStamp::of_fd(fd) == expected)) {
    ::close(fd);
    return false;
  }
  std::string text;
  char range[utility::CIpText::kMaxRangeText];
  for (const RangeChange& change : changes) {
    text += change.added ? kAddedMark : kRemovedMark;
    text += ' ';
    text.append(range, utility::CIpText::format_range_to(range, change.start, change.end));
    text += kJournalEnd;
    text += '\n';
  }
  bool ok = utility::write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  // Whole lines written before a failure (a full disk) must not bring back
  // changes the caller is about to undo.
  if (!ok && ::ftruncate(fd, expected.size) == 0) ::fsync(fd);
  if (ok && written != nullptr) *written = FileStamp::of_fd(fd);
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool CRuleFile::keep_copy(const std::string& path, std::string& kept, std::string& error) {
  kept.clear();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + kKeptInfix + stamp;
  for (int attempt = 0; attempt < kKeepAttempts; ++attempt) {
    const std::string name = attempt == 0 ? base : base + "." + std::to_string(attempt);
    if (::link(path.c_str(), name.c_str()) == 0) {
      kept = name;
      return true;
    }
    if (errno == ENOENT) return true;  // nothing there to lose
    if (errno == EEXIST) continue;
    // No hard links here (another file system type): a copy does as well.
    if (utility::CUnixHelper::cp_file(path.c_str(), name.c_str())) {
      kept = name;
      return true;
    }
    error = "cannot keep " + path + " as " + name + ": " + std::strerror(errno);
    return false;
  }
  error = "cannot keep " + path + ": too many copies named " + base;
  return false;
}

void CRuleFile::report(const void* self, const std::string& path, const Contents& contents) {
  if (contents.unreadable)
    log_line(self, "IP过滤: 无法读取规则文件: " + path + ": " + contents.error);
  for (unsigned long line : contents.bad_lines)
    log_line(self, "IP过滤: 规则文件格式错误, 已跳过: " + path + " line " + std::to_string(line));
  if (contents.bad_count > contents.bad_lines.size())
    log_line(self, "IP过滤: 规则文件另有 " +
                       std::to_string(contents.bad_count - contents.bad_lines.size()) +
                       " 行格式错误, 已跳过: " + path);
  if (contents.truncated)
    log_line(self, "IP过滤: 规则文件超出上限, 只载入前 " + std::to_string(contents.ranges.size()) +
                       " 条: " + path);
}

}  // namespace ipfilter
