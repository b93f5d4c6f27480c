// What an administrator asks the host first, as its own interface (the empty
// name) answers wire::kStatusMethod: one JSON object.
#ifndef HOST_CSTATUS_H_
#define HOST_CSTATUS_H_

#include <string>

#include "frame/ec.h"
#include "frame/rpc.h"
#include "host/CPluginLoader.h"
#include "platform/base/CGlobalEnv.h"

namespace host {

// Holds references to `plugins`, `env` and `factory`, which must outlive it.
// Safe for concurrent use while the plug-in set does not change (the
// registry guards itself).
class CStatus {
 public:
  CStatus(const CPluginLoader& plugins, fwbase::CGlobalEnv& env, rpc::IRpcFactory& factory,
          const std::string& install_dir, const std::string& socket_path);
  CStatus(const CStatus&) = delete;
  CStatus& operator=(const CStatus&) = delete;

  // The status as compact UTF-8 JSON, members in this order:
  //   "install_dir", "socket": strings;
  //   "plugins": one object per file the loader tried, in load order:
  //     {"file", "loaded":true, "entries":[{"entry","init":"0x..."}],
  //      "interfaces":[names]} or {"file", "loaded":false, "error"};
  //   "objects": the names registered in `env`, sorted;
  //   "cloud_center": {"machine_id", "center"}, only while the cloud-center
  //     object is registered; each "" when the object has no machine id or
  //     <install dir>/config.xml names no center.
  // Texts that come from plug-ins (interface names, the machine id) are
  // GBK and converted; the others are kept where they are valid UTF-8.
  std::string json() const;

  // Fills `reply` (made with code ec::kRpcOk) with json() as its one string
  // result. ec::kRpcOk, or ec::kRpcCreateValue when the value cannot be
  // made.
  ec::EC fill(rpc::IReply& reply) const;

 private:
  std::string plugins_json() const;
  std::string objects_json() const;
  // Empty when the cloud-center object is not registered.
  std::string cloud_center_json() const;

  const CPluginLoader& plugins_;
  fwbase::CGlobalEnv& env_;
  rpc::IRpcFactory& factory_;
  const std::string install_dir_;
  const std::string socket_path_;
};

}  // namespace host

#endif  // HOST_CSTATUS_H_
