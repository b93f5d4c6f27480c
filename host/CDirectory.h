// The directory of every loaded interface and its methods, as the host's own
// interface (the empty name) answers wire::kDirectoryMethod.
#ifndef HOST_CDIRECTORY_H_
#define HOST_CDIRECTORY_H_

#include <string>

#include "frame/ec.h"
#include "frame/rpc.h"
#include "host/CPluginLoader.h"

namespace host {

// Holds references to `plugins` and `factory`, which must outlive it. Safe
// for concurrent use while the plug-in set does not change.
class CDirectory {
 public:
  CDirectory(const CPluginLoader& plugins, rpc::IRpcFactory& factory);
  CDirectory(const CDirectory&) = delete;
  CDirectory& operator=(const CDirectory&) = delete;

  // Fills `reply` (made with code ec::kRpcOk) with the directory: one array
  // of records of six strings (interface name, GUID, interface description,
  // method name, method description, signature), interfaces by name,
  // methods in fatts() order; an interface without methods gives one record
  // with the method fields empty. ec::kRpcOk, or ec::kRpcCreateValue when a
  // value cannot be made (`reply` then holds no results of this call).
  ec::EC fill(rpc::IReply& reply) const;

 private:
  rpc::IParams* record(const rpc::IIfaceRealize::IAtt& iface,
                       const rpc::IIfaceRealize::FAtt* method) const;

  const CPluginLoader& plugins_;
  rpc::IRpcFactory& factory_;
};

}  // namespace host

#endif  // HOST_CDIRECTORY_H_
