/*
 * Writes a target through a uniquely named temporary file beside it. begin creates the file and
 * sets its owner and mode, write gathers data in a 64 KiB buffer, and commit flushes, syncs,
 * closes and renames it over the target, then syncs the directory. Calls must come in that order.
 * The first failure fills error_ and sets failed_, after which every call returns false, and the
 * destructor unlinks any temporary file still recorded.
 */
#include "utility/CAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "utility/write_all.h"

namespace utility {

namespace {

const std::size_t kBufferBytes = 64 * 1024;
const char kTempInfix[] = ".tmp";
const std::size_t kTempSuffixLength = 6;
const int kTempAttempts = 100;

// Six characters that make a temporary name unlikely to exist already.
std::string temp_suffix() {
  // Shared by all threads; each call takes a new value, so two calls in the same nanosecond still
  // differ.
  static std::atomic<std::uint64_t> counter{0};
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x =
      (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
      (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (std::size_t i = 0; i < kTempSuffixLength; ++i) {
    // Base-62 digits of x, lowest first: x = 63 gives "bbaaaa".
    suffix += kAlphabet[x % (sizeof kAlphabet - 1)];
    x /= sizeof kAlphabet - 1;
  }
  return suffix;
}

// Whether `name` is `prefix` followed by a suffix temp_suffix() could give.
bool is_temp_name(const char* name, const std::string& prefix) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* suffix = name + prefix.size();
  if (std::strlen(suffix) != kTempSuffixLength) return false;
  for (const char* c = suffix; *c != '\0'; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

// The directory without its last slash: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

CAtomicFile::CAtomicFile(const std::string& target) : target_(target), fd_(-1), failed_(false) {}

CAtomicFile::~CAtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

bool CAtomicFile::fail(const char* what, const std::string& path) {
  error_ = std::string(what) + " " + path + ": " + std::strerror(errno);
  failed_ = true;
  return false;
}

bool CAtomicFile::begin(mode_t mode, ModeRule rule) {
  // An empty target, a second begin or an earlier failure is refused.
  if (target_.empty() || fd_ >= 0 || failed_) return false;
  const std::string::size_type slash = target_.rfind('/');
  // Keeps the trailing slash, so dir + ".tmp" stays in the target's directory; a bare name gives
  // "".
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string prefix = target_ + kTempInfix;
  // The base name, ".tmp" with its NUL and six suffix bytes must fit NAME_MAX. With 255, a
  // 250-byte name gives 250 + 5 + 6 = 261, so the short prefix is used.
  if (target_.size() - dir.size() + sizeof kTempInfix + kTempSuffixLength > NAME_MAX)
    prefix = dir + kTempInfix;
  std::string temp;
  for (int attempt = 0; attempt < kTempAttempts && fd_ < 0; ++attempt) {
    temp = prefix + temp_suffix();
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // O_EXCL makes a name that already exists fail with EEXIST, and only that error earns another
    // suffix; any other error ends the tries.
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) return fail("cannot create a temporary file beside", target_);
  temp_path_ = temp;
  struct stat replaced;
  if (rule == ModeRule::kKeepTarget && ::stat(target_.c_str(), &replaced) == 0 &&
      S_ISREG(replaced.st_mode)) {
    // Only root may give a file away; anyone else owns the new file.
    if (::fchown(fd_, replaced.st_uid, replaced.st_gid) != 0) errno = 0;
    // A chown that failed above is ignored; the target's permission bits are taken either way.
    mode = replaced.st_mode & 07777;
    // Switching to kExact makes the fchmod below apply those bits, which the umask at open may
    // have cut.
    rule = ModeRule::kExact;
  }
  if (rule == ModeRule::kExact && ::fchmod(fd_, mode) != 0)
    return fail("cannot set the mode of", temp);
  return true;
}

bool CAtomicFile::flush_buffer() {
  const bool ok = write_all(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok || fail("cannot write", temp_path_);
}

bool CAtomicFile::write(const char* data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  // When the buffered and new bytes together pass 64 KiB, the buffer is flushed first. With 60 KiB
  // buffered, a 10 KiB write flushes the 60 KiB and buffers the 10 KiB.
  if (buffer_.size() + size > kBufferBytes && !flush_buffer()) return false;
  if (size >= kBufferBytes) {
    return write_all(fd_, data, size) || fail("cannot write", temp_path_);
  }
  buffer_.append(data, size);
  return true;
}

bool CAtomicFile::commit() {
  if (fd_ < 0 || failed_ || !flush_buffer()) return false;
  if (::fsync(fd_) != 0) return fail("cannot sync", temp_path_);
  const int fd = fd_;
  // Cleared before close so the destructor never closes it again, even when close fails.
  // temp_path_ stays set, so the destructor still unlinks the file.
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot close", temp_path_);
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0)
    return fail("cannot rename over", target_);
  temp_path_.clear();
  // Make the rename itself durable; a failure here no longer loses data.
  const int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  error_.clear();
  return true;
}

int CAtomicFile::remove_stale_temps(const std::string& target) {
  const std::string::size_type slash = target.rfind('/');
  // Only the base name, because readdir yields bare names and unlinkat resolves them against the
  // listing's directory.
  const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + kTempInfix;
  DIR* listing = ::opendir(directory_of(target).c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_temp_name(entry->d_name, prefix) && ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(listing);
  return removed;
}

bool CAtomicFile::replace(const std::string& target, const std::string& content, mode_t mode,
                          ModeRule rule, std::string* error) {
  CAtomicFile file(target);
  const bool ok = file.begin(mode, rule) && file.write(content) && file.commit();
  if (!ok && error != nullptr) *error = file.error();
  return ok;
}

}  // namespace utility
