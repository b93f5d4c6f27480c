// The process's install directory (see frame/fwbase.h). Set once and never
// freed, so the pointer handed out stays valid for the life of the process
// without a lock on the reading side.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "frame/fwbase.h"

namespace {

std::atomic<const char*> g_install_dir{nullptr};

}  // namespace

extern "C" const char* fwbase_install_dir() { return g_install_dir.load(); }

extern "C" bool fwbase_set_install_dir(const char* dir) {
  if (dir == nullptr || *dir == '\0') return false;
  char* copy = strdup(dir);
  if (copy == nullptr) return false;
  const char* expected = nullptr;
  if (g_install_dir.compare_exchange_strong(expected, copy)) return true;
  std::free(copy);
  return false;
}
