/*
 * Writes stamped lines to a file of its own under an ACE mutex. write_log formats one message and
 * passes it to write_lines, which stamps, writes and flushes it, then checks the file's size. A
 * file that is too large, or whose position cannot be read, is deleted and reopened.
 */
#include "utility/CDiyLog.h"

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>
#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace utility {

namespace {

const char kTimeFormat[] = "%4d/%02d/%02d %02d:%02d:%02d  ";
const char kSeparator[] = "  ";

std::string time_stamp() {
  time_t now = ::time(nullptr);
  struct tm local;
  // Zeroed so that a failed localtime_r still leaves every field defined.
  std::memset(&local, 0, sizeof local);
  ::localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, kTimeFormat, local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

CDiyLog::CDiyLog() : mutex_(new ACE_Thread_Mutex()), inited_(false), to_stdout_(false) {}

CDiyLog::~CDiyLog() {
  delete mutex_;
  file_.close();
}

bool CDiyLog::init(std::string path, bool to_stdout, bool truncate) {
  if (inited_) return false;
  path_ = path;
  file_.open(path_, truncate ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
  if (file_.is_open()) {
    file_.clear();
  } else {
    file_.setstate(std::ios::failbit);
  }
  inited_ = true;
  to_stdout_ = to_stdout;
  return file_.is_open();
}

void CDiyLog::write_log(const char* format, ...) {
  char message[kMaxMessage + 1];
  std::memset(message, 0, sizeof message);
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the message at kMaxMessage bytes and terminates it.
  int formatted = format == nullptr ? 0 : std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (formatted < 0) {
    message[kMaxMessage - 2] = '\r';
    message[kMaxMessage - 1] = '\n';
  }
  message[kMaxMessage] = '\0';
  write_lines({message});
}

void CDiyLog::write_lines(const std::vector<std::string>& messages) {
  // One lock per call, so a call's lines stay together and no restart runs between them.
  ACE_Guard<ACE_Thread_Mutex> guard(*mutex_);
  const std::string stamp = time_stamp() + kSeparator;
  for (const std::string& message : messages) {
    // Cut where write_log cuts, and at an embedded NUL as its formatting does.
    const std::size_t length = std::min(std::strlen(message.c_str()), kMaxMessage);
    file_ << stamp;
    file_.write(message.data(), static_cast<std::streamsize>(length)) << '\n';
    if (to_stdout_) (std::cout << stamp).write(message.data(), length) << '\n';
  }
  file_.flush();
  if (to_stdout_) std::cout.flush();
  // Read after the flush, so this is the file's size. A failed stream gives -1, which also
  // restarts and so retries the path.
  std::streamoff position = file_.tellp();
  if (position < 0 || position > kMaxFileSize) restart();
}

void CDiyLog::restart() {
  file_.close();
  // The old content is deleted, not moved aside.
  std::remove(path_.c_str());
  file_.open(path_, std::ios::out | std::ios::app);
  if (file_.is_open()) {
    file_.clear();
  } else {
    // A path that does not open leaves the stream failed, so later writes do nothing until the
    // next restart.
    file_.setstate(std::ios::failbit);
  }
}

}  // namespace utility
