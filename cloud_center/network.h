// The server's first real network interface, its IPv4 address and its
// hardware address. Each call uses a throw-away IPv4 datagram socket; on any
// socket or ioctl failure the output is left unchanged.
#ifndef CLOUD_CENTER_NETWORK_H_
#define CLOUD_CENTER_NETWORK_H_

#include <string>

// Name of the first configured IPv4 interface (SIOCGIFCONF order) whose
// address is neither 127.0.0.1 nor 0.0.0.0 and whose name is not "lo"
// (ignoring case). `name` unchanged when there is none.
void get_first_network_card(std::string& name);
// Dotted decimal IPv4 address of `ifname`.
void get_ip(const std::string& ifname, std::string& ip);
// Hardware address of `ifname` as "%02X:%02X:%02X:%02X:%02X:%02X".
void get_mac(const std::string& ifname, std::string& mac);
// get_first_network_card, then get_ip and get_mac of that interface.
void get_mac_ip(std::string& mac, std::string& ip);

#endif  // CLOUD_CENTER_NETWORK_H_
