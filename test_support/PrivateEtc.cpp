/*
 * Builds overlay mount options that place dir's upper and work directories over /etc. It then
 * moves the calling process into a fresh mount namespace, makes all mounts private, and mounts
 * that overlay on /etc. CPrivateMounts adds a 1 MiB tmpfs over /var/log after the overlay. Its
 * destructor detaches both mounts, but only if enter got past the overlay.
 */
#include "PrivateEtc.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace test_support {

namespace {

// Reads errno at call time, so it must be called right after the call that failed.
std::string failed(const std::string& step) { return step + " failed: " + std::strerror(errno); }

}  // namespace

bool prepare_etc_overlay(const std::string& dir, std::string& options, std::string& why) {
  const std::string upper = dir + "/upper";
  const std::string work = dir + "/work";
  // An existing directory is accepted, so preparing the same dir twice succeeds.
  if ((::mkdir(upper.c_str(), 0755) != 0 && errno != EEXIST) ||
      (::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST)) {
    why = failed("making the overlay directories below " + dir);
    return false;
  }
  options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
  return true;
}

bool enter_private_etc(const std::string& dir, std::string& why) {
  std::string options;
  if (!prepare_etc_overlay(dir, options, why)) return false;
  if (::unshare(CLONE_NEWNS) != 0) {
    why = failed("unshare of the mount namespace");
    return false;
  }
  // Making every mount recursively private keeps the overlay and tmpfs from propagating back to
  // the machine's namespace through shared mounts.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = failed("making the mounts private");
    return false;
  }
  if (::mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0) {
    why = failed("mounting an overlay over /etc");
    return false;
  }
  return true;
}

CPrivateMounts::~CPrivateMounts() {
  // entered_ is set as soon as /etc is overlaid, even if the /var/log mount then fails, so /etc is
  // still detached; the result of detaching a /var/log that was never mounted is ignored.
  if (!entered_) return;
  ::umount2("/var/log", MNT_DETACH);
  ::umount2("/etc", MNT_DETACH);
}

bool CPrivateMounts::enter(std::string& why) {
  if (!enter_private_etc(scratch_.path(), why)) return false;
  entered_ = true;
  if (::mount("tmpfs", "/var/log", "tmpfs", 0, "mode=0755,size=1m") == 0) return true;
  why = failed("mounting a tmpfs over /var/log");
  return false;
}

}  // namespace test_support
