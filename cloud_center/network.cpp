#include "cloud_center/network.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Room for this many interfaces in one SIOCGIFCONF listing; any beyond
// are not seen.
const int kMaxInterfaces = 64;

// A throw-away IPv4 datagram socket, only a handle for interface ioctls.
class IoctlSocket {
 public:
  IoctlSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~IoctlSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  IoctlSocket(const IoctlSocket&) = delete;
  IoctlSocket& operator=(const IoctlSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The ioctl `request` on the interface `ifname`; false on any failure,
  // including a name too long for the kernel's field.
  bool query(unsigned long request, const std::string& ifname, ifreq& req) const {
    if (fd_ < 0 || ifname.empty() || ifname.size() >= IFNAMSIZ) return false;
    std::memset(&req, 0, sizeof req);
    std::memcpy(req.ifr_name, ifname.c_str(), ifname.size());
    return ::ioctl(fd_, request, &req) == 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Dotted decimal text of an IPv4 socket address; empty when it is not one.
std::string dotted(const sockaddr& address) {
  if (address.sa_family != AF_INET) return "";
  sockaddr_in in;
  std::memcpy(&in, &address, sizeof in);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) return "";
  return text;
}

// An interface that stands for the host on the network: not the loopback
// one, and one with a real address.
bool usable(const ifreq& entry) {
  const std::string address = dotted(entry.ifr_addr);
  char name[IFNAMSIZ + 1] = {};
  std::memcpy(name, entry.ifr_name, IFNAMSIZ);
  return address != "127.0.0.1" && address != "0.0.0.0" && ::strcasecmp(name, "lo") != 0;
}

}  // namespace

void get_first_network_card(std::string& name) {
  IoctlSocket socket;
  if (!socket.ok()) return;
  ifreq entries[kMaxInterfaces];
  std::memset(entries, 0, sizeof entries);
  ifconf listing;
  listing.ifc_len = sizeof entries;
  listing.ifc_req = entries;
  if (::ioctl(socket.fd(), SIOCGIFCONF, &listing) != 0) return;
  const int count = listing.ifc_len / static_cast<int>(sizeof(ifreq));
  for (int i = 0; i < count && i < kMaxInterfaces; ++i) {
    if (usable(entries[i])) {
      name.assign(entries[i].ifr_name, ::strnlen(entries[i].ifr_name, IFNAMSIZ));
      return;
    }
  }
}

void get_ip(const std::string& ifname, std::string& ip) {
  IoctlSocket socket;
  ifreq req;
  if (!socket.query(SIOCGIFADDR, ifname, req)) return;
  const std::string address = dotted(req.ifr_addr);
  if (!address.empty()) ip = address;
}

void get_mac(const std::string& ifname, std::string& mac) {
  IoctlSocket socket;
  ifreq req;
  if (!socket.query(SIOCGIFHWADDR, ifname, req)) return;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                b[5]);
  mac = text;
}

void get_mac_ip(std::string& mac, std::string& ip) {
  std::string card;
  get_first_network_card(card);
  if (card.empty()) return;
  get_ip(card, ip);
  get_mac(card, mac);
}
