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

// Three enabled sites, each chosen where our reading and the server's meet
// or differ by design: a name-based site beside Debian's default one, a
// site whose name has no domain marker, and one bound to an address, named
// with a port and rooted relative to the configuration directory.
struct Site {
  const char* file;
  const char* conf;
  const char* ip;
  const char* port;
  const char* server_name;  // as the server reports it
  const char* our_name;     // as the manager reports it
  const char* root;
};
const Site kSites[] = {
    {"alpha.conf",
     "<VirtualHost *:80>\n  ServerName www.alpha.com\n  DocumentRoot /var/www/alpha\n"
     "</VirtualHost>\n",
     "*", "80", "www.alpha.com", "www.alpha.com", "/var/www/alpha"},
    // Names without a domain marker become "*:" + port: a difference by design.
    {"beta.conf",
     "<VirtualHost *:8081>\n  ServerName intranet.beta\n  DocumentRoot \"/var/www/beta/\"\n"
     "</VirtualHost>\n",
     "*", "8081", "intranet.beta", "*:8081", "/var/www/beta"},
    {"gamma.conf",
     "<virtualhost 127.0.0.1:8083>\n  servername shop.gamma.net:80\n"
     "  documentroot ../../var/www/gamma\n</virtualhost>\n",
     "127.0.0.1", "8083", "shop.gamma.net", "shop.gamma.net", "/var/www/gamma"},
};

bool enable_sites() {
  std::string ports = read_file("/etc/apache2/ports.conf");
  for (const Site& site : kSites) {
    const std::string available = std::string("/etc/apache2/sites-available/") + site.file;
    const std::string enabled = std::string("/etc/apache2/sites-enabled/") + site.file;
    std::error_code error;
    fs::create_directories(site.root, error);
    if (error || !write_file(available, site.conf) ||
        !write_file(std::string(site.root) + "/index.html", std::string(site.file) + "\n"))
      return false;
    fs::remove(enabled, error);
    fs::create_symlink(std::string("../sites-available/") + site.file, enabled, error);
    if (error) return false;
    const std::string listen = std::string("Listen ") + site.port + "\n";
    if (ports.find(listen) == std::string::npos) ports += listen;
  }
  return write_file("/etc/apache2/ports.conf", ports);
}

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
  EXPECT_EQ(sizeof kSites / sizeof kSites[0], ours.size());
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
