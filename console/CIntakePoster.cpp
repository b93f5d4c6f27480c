/*
 * Opens the existing System V queue at key_ for writing, copies the range into a zeroed message
 * and sends it without blocking. Only errors that may pass are retried, and each failure becomes a
 * message naming the key as eight hex digits.
 */
#include "console/CIntakePoster.h"

#include <errno.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstdio>
#include <cstring>

namespace console {

namespace {

// Laid out as msgsnd expects: the type first, then kTextSize bytes of text, which is the size
// passed to msgsnd.
struct Message {
  long type;
  char text[CIntakePoster::kTextSize];
};

std::string key_text(key_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(key));
  return text;
}

// Asked for at open, so that a queue the caller may not post to fails there.
const int kWriteAccess = 0200;

// Only these errors lead to another attempt; any other ends the loop at once.
bool transient(int error) { return error == EINTR || error == EAGAIN || error == ENOMEM; }

bool refused(int error) { return error == EACCES || error == EPERM; }

std::string refusal(key_t key) {
  return "posting to the intake queue (key " + key_text(key) +
         ") requires root: permission denied; nothing was posted";
}

}  // namespace

bool CIntakePoster::post(const rpc::IpScope& scope, std::string& error) const {
  int queue = ::msgget(key_, kWriteAccess);
  if (queue < 0) {
    if (errno == ENOENT)
      error = "there is no intake queue (key " + key_text(key_) +
              "): no agent is reading it; nothing was posted";
    else if (refused(errno))
      error = refusal(key_);
    else
      error = "cannot open the intake queue (key " + key_text(key_) + "): " + std::strerror(errno);
    return false;
  }
  Message message;
  // Zeroing first leaves every byte after the IpScope zero.
  std::memset(&message, 0, sizeof message);
  message.type = kMessageType;
  std::memcpy(message.text, &scope, sizeof scope);
  int last_error = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // With IPC_NOWAIT a full queue gives EAGAIN at once, and the attempts follow each other with
    // no pause.
    if (::msgsnd(queue, &message, kTextSize, IPC_NOWAIT) == 0) return true;
    last_error = errno;
    if (!transient(last_error)) break;
  }
  if (last_error == EAGAIN)
    error = "the intake queue (key " + key_text(key_) + ") is full; nothing was posted";
  else if (refused(last_error))
    error = refusal(key_);
  else
    error = "posting to the intake queue (key " + key_text(key_) +
            ") failed: " + std::strerror(last_error);
  return false;
}

}  // namespace console
