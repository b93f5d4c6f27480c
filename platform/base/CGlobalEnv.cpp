/*
 * Stores one clone per name and hands out fresh clones. Each write swaps a pointer in the map
 * under the exclusive lock, and the object it displaces is released afterwards. Any clone made
 * before a failure is released, so the map never holds a pointer from a failed call.
 */
#include "platform/base/CGlobalEnv.h"

#include <mutex>

namespace fwbase {

CGlobalEnv::~CGlobalEnv() {
  for (auto& entry : objects_) entry.second->release();
}

ec::EC CGlobalEnv::register_object(const char* name, const IObject* object) {
  if (name == nullptr || object == nullptr) return ec::kFwBadArgument;
  // The clone is made before the lock is taken, so a failed clone leaves the map untouched.
  IObject* copy = object->clone();
  if (copy == nullptr) return ec::kFwNoMemory;
  IObject* replaced = nullptr;
  try {
    std::string key(name);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // operator[] inserts a null slot for a new name, so a null replaced means first registration;
    // a throw here releases the clone below.
    IObject*& slot = objects_[key];
    replaced = slot;
    slot = copy;
  } catch (...) {
    copy->release();
    return ec::kFwNoMemory;
  }
  if (replaced != nullptr) replaced->release();
  return ec::kFwOk;
}

ec::EC CGlobalEnv::query_object(const char* name, IObject*& object) {
  object = nullptr;
  if (name == nullptr) return ec::kFwBadArgument;
  try {
    std::string key(name);
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto found = objects_.find(key);
    if (found == objects_.end()) return ec::kFwNotFound;
    // The clone is made under the shared lock, so a concurrent unregister cannot release the
    // source while it is copied.
    object = found->second->clone();
  } catch (...) {
    object = nullptr;
  }
  return object == nullptr ? ec::kFwNoMemory : ec::kFwOk;
}

ec::EC CGlobalEnv::unregister_object(const char* name) {
  if (name == nullptr) return ec::kFwBadArgument;
  IObject* removed = nullptr;
  try {
    std::string key(name);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    auto found = objects_.find(key);
    if (found == objects_.end()) return ec::kFwNotFound;
    removed = found->second;
    objects_.erase(found);
  } catch (...) {
    return ec::kFwNoMemory;
  }
  removed->release();
  return ec::kFwOk;
}

std::vector<std::string> CGlobalEnv::names() const {
  std::vector<std::string> listed;
  std::shared_lock<std::shared_mutex> lock(mutex_);
  listed.reserve(objects_.size());
  for (const auto& entry : objects_) listed.push_back(entry.first);
  return listed;
}

}  // namespace fwbase
