// The Apache manager's virtual hosts against the real server's own report of
// them ("-S") and against the pages it serves for each site.
//
// Where the two agree: the address and port of each <VirtualHost> line; a
// name with a domain marker, with ":80" dropped; absolute and "../"-relative
// roots (relative ones against the configuration directory, which is the
// server's root here); directives in any case; the files that hold sites.
// Where they differ by design (the manager reads the text with rules of its
// own, it never asks the server):
//   - a site without ServerName (Debian's 000-default) is the server's
//     default for its address, named after the host; the manager skips it;
//   - a name without a domain marker ("intranet.beta") is reported as
//     "*:" + port; a name with a port other than 80 keeps it, the server
//     shows the bare name;
//   - the main server (Main DocumentRoot) is read only from conf/httpd.conf
//     and ports.conf, which hold no DocumentRoot on Debian: no record;
//   - sites sharing a root (compared ignoring case) are listed once;
//   - "<VirtualHost *>" has no port for the manager, "*:*" for the server;
//   - the order is the include order, not the server's grouping by address;
//   - include files whose path holds "zelmor" are not followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/real_apache_world.h"

namespace real_apache {
namespace {

namespace fs = std::filesystem;

const ServerVhost* find_server_vhost(const std::vector<ServerVhost>& hosts,
                                     const std::string& file) {
  for (const ServerVhost& host : hosts)
    if (!host.is_default && host.file == file) return &host;
  return nullptr;
}

const ApacheVirtualHost* find_ours(const std::vector<ApacheVirtualHost>& hosts,
                                   const std::string& port) {
  for (const ApacheVirtualHost& host : hosts)
    if (host.port == port) return &host;
  return nullptr;
}

TEST_F(RealApacheTest, VirtualHostsAgreeWithTheServer) {
  ASSERT_TRUE(enable_sites());
  test_support::CProgram::Outcome check = control({"configtest"});
  ASSERT_EQ(0, check.status) << check.err;
  EXPECT_EQ(0, manager().restart_apache());

  std::vector<ApacheVirtualHost> ours;
  EXPECT_EQ(0, manager().enum_apache_vhost_infos(ours));
  const std::vector<ServerVhost> server = parse_vhost_dump(control({"-S"}).out);
  ASSERT_FALSE(server.empty());

  for (const Site& site : kSites) {
    SCOPED_TRACE(site.file);
    const ServerVhost* theirs =
        find_server_vhost(server, std::string("/etc/apache2/sites-enabled/") + site.file);
    ASSERT_NE(nullptr, theirs);
    EXPECT_EQ(site.ip, theirs->ip);
    EXPECT_EQ(site.port, theirs->port);
    EXPECT_EQ(site.server_name, theirs->name);
    const ApacheVirtualHost* mine = find_ours(ours, site.port);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(site.ip, mine->ip);
    EXPECT_EQ(site.our_name, mine->server_name);
    EXPECT_EQ(site.root, mine->document_root);
    // The server serves that site from the root we report.
    EXPECT_EQ(read_file(mine->document_root + "/index.html"),
              wait_for_page(theirs->name, std::stoi(theirs->port), std::string(site.file) + "\n"));
  }
  // Debian's default site has no ServerName: the server answers for it
  // under the host's name, we do not list it.
  EXPECT_EQ(kSites.size(), ours.size());
  bool default_site = false;
  for (const ServerVhost& host : server)
    default_site |= host.is_default && host.port == "80" &&
                    host.file == "/etc/apache2/sites-enabled/000-default.conf";
  EXPECT_TRUE(default_site);

  // Every file the server names is among the files we read.
  std::vector<std::string> files, visited;
  EXPECT_EQ(0, manager().get_include_file_path(kMainConf, files, visited));
  for (std::string& file : files)
    if (file[0] != '/') file = std::string(kConfDir) + "/" + file;
  for (const ServerVhost& host : server)
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), host.file)) << host.file;
}

}  // namespace
}  // namespace real_apache
