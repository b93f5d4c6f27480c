// Long record lists leave a method in intermediate replies: chunks of at
// most kChunkRecords records, each cut earlier when one more record would
// make its reply longer than rpc::kMaxReplySize. What is left when the rest
// fits into one reply stays for the method's final reply.
#ifndef WEB_SERVER_MANAGER_RPC_REPLYCHUNKS_H_
#define WEB_SERVER_MANAGER_RPC_REPLYCHUNKS_H_

#include <cstddef>
#include <vector>

#include "frame/ec.h"
#include "frame/reply_size.h"

namespace rpc {

const std::size_t kChunkRecords = 100;

// Whether `records[first..]` fit into the final reply as the method's only
// output.
template <class Record>
bool fits_one_reply(const std::vector<Record>& records, std::size_t first) {
  if (records.size() - first > kChunkRecords) return false;
  std::size_t size = reply_size(std::vector<Record>());
  for (std::size_t i = first; i < records.size(); ++i) size += packed_fields_size(records[i]);
  return size <= kMaxReplySize;
}

// Sends the leading records of `records` with `send` (which packs a chunk
// as an intermediate reply, empties it and returns the send's code) until
// the rest fits into one reply, and leaves that rest in `records`. The
// first failed send ends the sending: its records are gone and the rest
// stays. A record too long for any reply is dropped and counted in
// `dropped`. Returns true when no send failed.
template <class Record, class Send>
bool send_leading_chunks(std::vector<Record>& records, Send send, std::size_t& dropped) {
  const std::size_t empty_reply = reply_size(std::vector<Record>());
  std::size_t next = 0;
  bool sent_all = true;
  while (next < records.size() && !fits_one_reply(records, next)) {
    std::vector<Record> chunk;
    std::size_t size = empty_reply;
    while (next < records.size() && chunk.size() < kChunkRecords) {
      std::size_t record_size = packed_fields_size(records[next]);
      if (size + record_size > kMaxReplySize) {
        if (!chunk.empty()) break;
        discard_output(records[next++]);  // would not fit even alone
        ++dropped;
        continue;
      }
      size += record_size;
      chunk.push_back(records[next++]);
    }
    if (chunk.empty()) continue;
    ec::EC code = send(chunk);
    discard_output(chunk);  // what the send did not take over
    // A reply too long to send comes back with bit 31 set; it was not sent.
    if (ec::failed(code) || code == ec::kRpcReplyTooLong) {
      sent_all = false;
      break;
    }
  }
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(next));
  return sent_all;
}

}  // namespace rpc

#endif  // WEB_SERVER_MANAGER_RPC_REPLYCHUNKS_H_
