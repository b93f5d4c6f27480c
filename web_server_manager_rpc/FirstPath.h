// A program path made once for the life of the process: the first
// non-empty text a maker gives is kept and handed out ever after, also to
// callers on other threads, and the texts handed out stay valid.
#ifndef WEB_SERVER_MANAGER_RPC_FIRSTPATH_H_
#define WEB_SERVER_MANAGER_RPC_FIRSTPATH_H_

#include <mutex>
#include <string>

namespace rpc {

class FirstPath {
 public:
  FirstPath() = default;
  FirstPath(const FirstPath&) = delete;
  FirstPath& operator=(const FirstPath&) = delete;

  // The kept path; while none is kept, calls `make` (under the lock, so
  // one maker runs at a time) and keeps what it gives unless it is empty.
  // "" while none is kept: never the buffer a later maker fills, which a
  // caller could still be reading.
  template <class Make>
  const char* get(Make make) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path_.empty()) path_ = make();
    return path_.empty() ? "" : path_.c_str();
  }

 private:
  std::mutex mutex_;
  std::string path_;  // guarded by mutex_; never changed once non-empty
};

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_FIRSTPATH_H_
