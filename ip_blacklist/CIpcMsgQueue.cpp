/*
 * Wraps one System V message queue. init looks up the key and creates the queue exclusively when
 * it is absent; it keeps an existing queue only when this process's effective uid owns and created
 * it and group and others have no access bits, and otherwise replace removes the queue, recreates
 * it and logs one line. fail records errno and sets msqid to -1, so every failing open leaves the
 * handle unusable. recv_msg and send_msg move data through a heap Message laid out as msgrcv and
 * msgsnd expect, with kTextSize as the text size, and error_ keeps the errno of the last failure.
 */
#include "ip_blacklist/CIpcMsgQueue.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "frame/fwbase.h"

namespace {

const int kQueueMode = 0600;
// Group and other permission bits; any of them set in the queue's mode makes trusted() false.
const unsigned kGroupAndOthers = 0077;

// The message as msgsnd/msgrcv lay it out: the type (a native long) and
// the text.
struct Message {
  long type;
  char text[CIpcMsgQueue::kTextSize];
};

// Errors after which send_msg tries again; under IPC_NOWAIT a full queue gives EAGAIN.
bool worth_resending(int error) { return error == EINTR || error == EAGAIN || error == ENOMEM; }

// Only this process's user may have made the queue or may reach it: anyone
// else could have posted into it, read it, or could still change it.
bool trusted(const struct ipc_perm& perm) {
  const uid_t self = ::geteuid();
  return perm.uid == self && perm.cuid == self && (perm.mode & kGroupAndOthers) == 0;
}

}  // namespace

int CIpcMsgQueue::init(key_t key) {
  msqid = -1;
  int id = ::msgget(key, 0);
  // Only ENOENT (no queue for the key) leads to creation; any other lookup error, EACCES for one,
  // fails without touching the queue.
  if (id < 0) return errno == ENOENT ? create(key) : fail();
  struct msqid_ds info;
  if (::msgctl(id, IPC_STAT, &info) != 0) return fail();
  if (trusted(info.msg_perm)) {
    msqid = id;
    return 0;
  }
  return replace(key, id, info.msg_perm);
}

int CIpcMsgQueue::create(key_t key) {
  int id = ::msgget(key, IPC_CREAT | IPC_EXCL | kQueueMode);
  if (id < 0) return fail();
  msqid = id;
  return 0;
}

int CIpcMsgQueue::replace(key_t key, int id, const struct ipc_perm& perm) {
  const bool removed = ::msgctl(id, IPC_RMID, nullptr) == 0;
  // create() uses IPC_EXCL, so if some other process takes the key between the removal and the
  // create, the call fails rather than opening that process's queue.
  const int result = removed ? create(key) : fail();
  char outcome[96];
  // Either failing branch went through fail(), so error_ is the errno of the step the line names.
  if (result == 0)
    std::snprintf(outcome, sizeof outcome, "removed it and created it anew, mode 0600");
  else
    std::snprintf(outcome, sizeof outcome, "%s failed (errno %d), nothing is read from it",
                  removed ? "creating it anew" : "removing it", error_);
  char text[256];
  std::snprintf(text, sizeof text,
                "[intake] queue 0x%08X (id %d) has owner uid %u, creator uid %u, mode %04o, "
                "not ours alone: %s",
                static_cast<unsigned>(key), id, static_cast<unsigned>(perm.uid),
                static_cast<unsigned>(perm.cuid), static_cast<unsigned>(perm.mode & 0777), outcome);
  FW_LOG_FAILURE(this, text);
  return result;
}

int CIpcMsgQueue::fail() {
  error_ = errno;
  msqid = -1;
  return -1;
}

bool CIpcMsgQueue::recv_msg(long type, void* destination, std::size_t length) {
  if (destination == nullptr || length > kTextSize) {
    error_ = EINVAL;
    return false;
  }
  // Allocated with nothrow so that a failed allocation becomes ENOMEM rather than an exception.
  std::unique_ptr<Message> message(new (std::nothrow) Message);
  if (!message) {
    error_ = ENOMEM;
    return false;
  }
  for (;;) {
    std::memset(message.get(), 0, sizeof(Message));
    // MSG_NOERROR cuts a longer text to kTextSize instead of failing with E2BIG; type 0 takes the
    // first message of any type, a positive type only that type.
    ssize_t received = ::msgrcv(msqid, message.get(), kTextSize, type, MSG_NOERROR);
    if (received >= 0) {
      // A message too short to hold what the caller asks for is a sender's
      // fault; it is consumed and the wait goes on.
      if (static_cast<std::size_t>(received) < length) continue;
      std::memcpy(destination, message->text, length);
      return true;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    error_ = errno;
    return false;
  }
}

bool CIpcMsgQueue::send_msg(long type, const void* data, std::size_t length) {
  if (data == nullptr || length > kTextSize) {
    error_ = EINVAL;
    return false;
  }
  std::unique_ptr<Message> message(new (std::nothrow) Message);
  if (!message) {
    error_ = ENOMEM;
    return false;
  }
  // Zeroed because all kTextSize bytes are sent, including those past length.
  std::memset(message.get(), 0, sizeof(Message));
  message->type = type;
  std::memcpy(message->text, data, length);
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    // IPC_NOWAIT returns at once on a full queue, so the attempts follow each other without a
    // pause.
    if (::msgsnd(msqid, message.get(), kTextSize, IPC_NOWAIT) == 0) return true;
    error_ = errno;
    if (!worth_resending(error_)) return false;
  }
  // Every attempt failed; error_ holds the last errno, which was one worth resending.
  return false;
}

bool CIpcMsgQueue::destory_mq() {
  // msqid is not reset here, so later calls on this handle still use the removed id.
  if (::msgctl(msqid, IPC_RMID, nullptr) == 0) return true;
  error_ = errno;
  return false;
}
