/*
 * Builds the directory reply of the host's own interface from the loader's routing table. fill()
 * walks every published interface and asks record() for one six-string list per method, or one
 * list when the interface has none. It gathers the lists into one array value and appends that to
 * the reply's results. A failure to make any value releases the lists gathered so far.
 */
#include "host/CDirectory.h"

#include <vector>

namespace host {

namespace {

// Releases each list and empties the vector, so a caller that returns right after holds no lists.
void release_all(std::vector<rpc::IParams*>& lists) {
  for (rpc::IParams* list : lists) list->release();
  lists.clear();
}

}  // namespace

CDirectory::CDirectory(const CPluginLoader& plugins, rpc::IRpcFactory& factory)
    : plugins_(plugins), factory_(factory) {}

ec::EC CDirectory::fill(rpc::IReply& reply) const {
  std::vector<rpc::IParams*> records;
  for (const auto& route : plugins_.interfaces()) {
    const CPlugin::Interface& iface = *route.second;
    const rpc::IIfaceRealize::IAtt* att = iface.realize->iatt();
    rpc::IIfaceRealize::IAtt empty_att;
    // A realization whose iatt() is null still gets records, with the interface fields as empty
    // strings.
    if (att == nullptr) att = &empty_att;
    // Example: two methods give two records; zero methods give one record, made with a null
    // method.
    std::size_t rows = iface.methods.empty() ? 1 : iface.methods.size();
    for (std::size_t i = 0; i < rows; ++i) {
      rpc::IParams* row = record(*att, iface.methods.empty() ? nullptr : iface.methods[i]);
      if (row == nullptr) {
        release_all(records);
        return ec::kRpcCreateValue;
      }
      records.push_back(row);
    }
  }
  rpc::IParams* array = factory_.create_value(rpc::kTypeArray, &records, rpc::kCopy);
  if (array == nullptr) {
    release_all(records);
    return ec::kRpcCreateValue;
  }
  rpc::IParams* results = reply.results();
  if (results == nullptr || !results->append(array)) return ec::kRpcCreateValue;
  return ec::kRpcOk;
}

rpc::IParams* CDirectory::record(const rpc::IIfaceRealize::IAtt& iface,
                                 const rpc::IIfaceRealize::FAtt* method) const {
  static const rpc::IIfaceRealize::FAtt kNoMethod;
  if (method == nullptr) method = &kNoMethod;
  const std::string* fields[] = {&iface.name,        &iface.id,           &iface.description,
                                 &method->name,      &method->description, &method->signature};
  rpc::IParams* list = factory_.create_list();
  if (list == nullptr) return nullptr;
  for (const std::string* field : fields) {
    rpc::IParams* value = factory_.create_value(rpc::kTypeString, field, rpc::kCopy);
    if (value == nullptr || !list->append(value)) {
      list->release();
      return nullptr;
    }
  }
  return list;
}

}  // namespace host
