// The device mounted on "/", as the mount table names it: the disk the
// resource benchmarks watch.
#ifndef BENCH_ROOTDEVICE_H_
#define BENCH_ROOTDEVICE_H_

#include <fstream>
#include <string>

namespace bench {

inline std::string root_device() {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    if (point == "/") return device;
  }
  return "";
}

}  // namespace bench

#endif  // BENCH_ROOTDEVICE_H_
