// The host name and the host description that every registration and log-in
// carries. They come in two variants with the same names: the join tool's
// (cloud_join) and the plug-in's (libcloud_center_linux). Each deliverable
// brings its own variant into scope with using-declarations; the library
// carries both, each in its namespace.
#ifndef CLOUD_CENTER_PC_INFO_H_
#define CLOUD_CENTER_PC_INFO_H_

#include <string>

// The join tool's variant: the host name comes from $HOSTNAME, then
// /etc/hostname, then the HOSTNAME line of /etc/sysconfig/network, and is
// "localhost.localdomain" when still empty; the agent's XML files are read
// below `install_dir` (no trailing slash).
namespace join_tool {
bool GetPcName(std::string& name);
void get_pc_info(const std::string& install_dir, std::string& mac, std::string& ip,
                 std::string& operatingSystem, std::string& softwareVersion,
                 std::string& packageNum, unsigned int& type, unsigned int& osType,
                 std::string& pcname);
}  // namespace join_tool

// The plug-in's variant: the host name comes from the HOSTNAME line of
// /etc/sysconfig/network when that file is readable, else from
// /etc/hostname, with no default; the agent's XML files are read relative to
// the working directory, and packageNum defaults to "zelmor001".
namespace center_plugin {
bool GetPcName(std::string& name);
void get_pc_info(std::string& mac, std::string& ip, std::string& operatingSystem,
                 std::string& softwareVersion, std::string& packageNum, unsigned int& type,
                 unsigned int& osType, std::string& pcname);
}  // namespace center_plugin

#endif  // CLOUD_CENTER_PC_INFO_H_
