// The Nginx server block enumeration: one block's lines as literal text,
// small trees written by the tests, and Debian's configuration tree beside
// what Debian's own server prints of it.
//
// The process runs in a private mount namespace (/etc overlay, empty
// /var/log naming a temporary install directory) and a private network
// namespace, both entered by main before any test, with the host's global
// configuration object over that install directory. Each test stores the
// prefix it wants, so no discovery runs.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/fwbase.h"
#include "frame/host_objects.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/CPrivateNamespaces.h"
#include "test_support/PrivateEtc.h"
#include "test_support/ServerTree.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CNginxManager.h"
#include "web_server_manager_impl/program.h"

namespace {

using Shown = std::vector<std::string>;

const char kNginx[] = "/usr/sbin/nginx";

bool g_ready = false;
std::string g_why_not;
bool g_network_ready = false;
std::string g_why_no_network;
test_support::TempDir* g_install_dir = nullptr;

std::string profile_path() { return g_install_dir->file("nginx/nginx_profile"); }

void store_prefix(const std::string& prefix) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(g_install_dir->path());
  ASSERT_TRUE(config.set_nginx_path(prefix));
}

// Writes the profile, or removes it when `content` is null.
void set_profile(const char* content) {
  if (content == nullptr) {
    ::unlink(profile_path().c_str());
  } else {
    g_install_dir->write("nginx/nginx_profile", content);
  }
}

std::string show(const ApacheVirtualHost& host) {
  return host.ip + "|" + host.port + "|" + host.server_name + "|" + host.document_root;
}

Shown show(const std::vector<ApacheVirtualHost>& hosts) {
  Shown shown;
  for (const ApacheVirtualHost& host : hosts) shown.push_back(show(host));
  return shown;
}

Shown lines_of(const std::string& text) {
  Shown lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The enumeration with its "vhost file:" lines caught into `files`.
int enumerate(std::vector<ApacheVirtualHost>& out, Shown* files = nullptr) {
  testing::internal::CaptureStdout();
  const int result = CNginxManager::instance().enum_nginx_vhost_infos(out);
  const std::string printed = testing::internal::GetCapturedStdout();
  if (files != nullptr) {
    for (const std::string& line : lines_of(printed)) {
      if (line.compare(0, 12, "vhost file: ") == 0) files->push_back(line.substr(12));
    }
  }
  return result;
}

class NginxVhostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_ready) GTEST_SKIP() << "private mounts refused: " << g_why_not;
    set_profile(nullptr);
  }
};

TEST(NginxServerBlock, LinesGiveAddressNameAndRoot) {
  const std::string p = "/usr/local/nginx";
  struct Case {
    Shown lines;
    std::string shown;  // ip|port|server_name|document_root
  };
  const Case cases[] = {
      {{"listen 8080;"}, "|8080||"},
      {{"listen 10.0.0.1:81;"}, "10.0.0.1|81||"},
      {{"LISTEN 81 ssl;"}, "|81||"},
      {{"listen 8080;", "server_name _;"}, "|8080|*:8080|"},
      {{"server_name localhost;", "listen 8080;"}, "|8080|*:|"},
      {{"listen 80;", "server_name shop.example.org www.shop.example.org;"},
       "|80|shop.example.org|"},
      {{"listen 10.0.0.1:81;", "listen 82;"}, "|82||"},
      {{"root html;"}, "|||" + p + "/html"},
      {{"location /static {", "root html;"}, "|||" + p + "/static/html"},
      {{"location / {", "root html;"}, "|||" + p + "/html"},
      {{"location /a {", "location = /x {", "root html;"}, "|||" + p + "/a/html"},
      {{"root /data/www/;"}, "|||/data/www"},
      {{"root /data/www\\;"}, "|||/data/www"},
      // Bracketed IPv6 addresses keep their colons.
      {{"listen [::]:80;"}, "[::]|80||"},
      {{"listen [::]:80 default_server;"}, "[::]|80||"},
      {{"listen [::1]:8080;"}, "[::1]|8080||"},
      {{"listen 80 default_server;", "listen [::]:80 default_server;", "server_name _;"},
       "[::]|80|*:80|"},
      // A line without a value leaves its field as it was.
      {{"listen 8080;", "listen;"}, "|8080||"},
      {{"listen 10.0.0.1:81;", "listen"}, "10.0.0.1|81||"},
      {{"server_name www.a.com;", "server_name"}, "||www.a.com|"},
      {{"server_name www.a.com;", "server_name ;"}, "||www.a.com|"},
      {{"root /srv/a;", "root ;"}, "|||/srv/a"},
      {{"location /a {", "location", "root html;"}, "|||" + p + "/a/html"},
      {{"listen", "server_name", "root"}, "|||"},
      {{"server_name www.a.com;", "listen;"}, "||www.a.com|"},
      {{"listen 8080;", "root;"}, "|8080||"},
      {{"root /srv/a;", "server_name"}, "|||/srv/a"},
      {{"listen 8080;", "location", "root html;"}, "|8080||" + p + "/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    ApacheVirtualHost host;
    host.ip = "stale";
    CNginxManager::resolve_one_vhost_info(c.lines, p, host);
    EXPECT_EQ(c.shown, show(host));
  }
}

TEST_F(NginxVhostsTest, BlocksOfOneFile) {
  test_support::TempDir tree;
  store_prefix(tree.path());
  tree.write("conf/nginx.conf",
             "# server { listen 1; }\n"
             "events {\n  worker_connections 16;\n}\n"
             "http {\n"
             "  server\n  {\n"
             "    listen 8081;\n"
             "    server_name www.one.test;\n"
             "    location /static {\n"
             "      if ($x) {\n        return 404;\n      }\n"
             "      root html;\n"
             "    }\n"
             "  }\n"
             "#" +
                 std::string(1100, 'x') +
                 " server {\n"
                 "    listen 9;\n"
                 "  }\n"
                 "  server {\n"
                 "    listen 8082;\n"
                 "    # root /commented;\n"
                 "    root /srv/two/;\n"
                 "  }\n"
                 "}\n"
                 "server {\n"
                 "  listen 8083;\n"
                 "  server_name open.example.com;\n");
  std::vector<ApacheVirtualHost> out;
  Shown files;
  EXPECT_EQ(0, enumerate(out, &files));
  // The block left open at the end is dropped; the over-long comment line
  // is cut, so its tail never opens a block.
  EXPECT_EQ((Shown{"|8081|www.one.test|" + tree.path() + "/static/html", "|8082||/srv/two"}),
            show(out));
  EXPECT_EQ((Shown{tree.file("conf/nginx.conf")}), files);
}

TEST_F(NginxVhostsTest, ABlockOpenedAndClosedOnOneLineKeepsTheBlocksAfterIt) {
  test_support::TempDir tree;
  store_prefix(tree.path());
  tree.write("conf/nginx.conf",
             "server {\n"
             "  listen 8081;\n"
             "  location = /favicon.ico { access_log off; log_not_found off; }\n"
             "  root /srv/one;\n"
             "}\n"
             "server {\n"
             "  listen 8082;\n"
             "  root /srv/two;\n"
             "}\n");
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(out, nullptr));
  EXPECT_EQ((Shown{"|8081||/srv/one", "|8082||/srv/two"}), show(out));
}

TEST_F(NginxVhostsTest, MainFileIncludesAndWildcardWalk) {
  test_support::TempDir tree;
  store_prefix(tree.path());
  const std::string conf = tree.file("conf");
  tree.write("conf/nginx.conf",
             "include vhost/*.conf;\n"
             "Include extra.conf;\n"
             "include \"extra.conf\";\n"
             "include " +
                 conf +
                 "/vhost/a.conf;\n"
                 "include missing.conf;\n"
                 "include fifo.conf;\n"
                 "include " +
                 tree.path() +
                 "/nowhere/*.conf;\n"
                 "http {\n  include mime.types;\n}\n");
  tree.write("conf/mime.types", "types {\n  text/html html;\n}\n");
  tree.write("conf/extra.conf",
             "include nested.conf;\nserver {\n listen 81;\n server_name www.extra.test;\n}\n");
  tree.write("conf/nested.conf", "server {\n listen 82;\n}\n");
  tree.write("conf/vhost/a.conf", "server {\n listen 83;\n root /srv/a;\n}\n");
  tree.write("conf/vhost/deep/er/b.txt", "server {\n listen 84;\n}\n");
  tree.write("outside/c.conf", "server {\n listen 85;\n}\n");
  ASSERT_EQ(0, ::symlink("../../outside/c.conf", tree.file("conf/vhost/link.conf").c_str()));
  ASSERT_EQ(0, ::symlink("../../outside", tree.file("conf/vhost/dirlink").c_str()));
  ASSERT_EQ(0, ::mkfifo(tree.file("conf/fifo.conf").c_str(), 0600));

  std::vector<ApacheVirtualHost> out;
  Shown files;
  EXPECT_EQ(0, enumerate(out, &files));
  // Every regular file below vhost/ at any depth and by any name, the file
  // link followed, the directory link not; the second extra.conf and the
  // a.conf already found by the walk are not added again; extra.conf's own
  // include is not followed; the missing file and the FIFO add nothing.
  EXPECT_EQ((Shown{conf + "/nginx.conf", conf + "/vhost/a.conf", conf + "/vhost/deep/er/b.txt",
                   conf + "/vhost/link.conf", conf + "/extra.conf", conf + "/missing.conf",
                   conf + "/fifo.conf", conf + "/mime.types"}),
            files);
  EXPECT_EQ((Shown{"|83||/srv/a", "|84||", "|85||", "|81|www.extra.test|"}), show(out));
}

TEST_F(NginxVhostsTest, MainFileFromTheProfile) {
  test_support::TempDir tree;
  tree.write("etc/main.conf", "server {\n listen 8090;\n root www;\n}\n");
  tree.write("prefix/conf/nginx.conf", "server {\n listen 8091;\n}\n");
  const std::string prefix = tree.file("prefix");
  const std::string main = tree.file("etc/main.conf");
  struct Case {
    const char* profile;  // nullptr: none
    std::string prefix;
    std::string main;
    Shown shown;  // the enumeration; empty when it returns 1
  };
  const std::string profile_with_path =
      "--error-log-path=/var/log/x.log\n"
      "  --conf-path=" +
      main +
      "  \n"
      "--conf-path=/elsewhere/nginx.conf\n";
  const Case cases[] = {
      {nullptr, prefix, prefix + "/conf/nginx.conf", {"|8091||"}},
      {profile_with_path.c_str(), prefix, main, {"|8090||" + prefix + "/www"}},
      {profile_with_path.c_str(), "", main, {"|8090||/www"}},
      // A profile without the option falls back to the prefix's file.
      {"--pid-path=/run/nginx.pid\n", prefix, prefix + "/conf/nginx.conf", {"|8091||"}},
      // With neither a prefix nor the option there is no main file.
      {nullptr, "", "", {}},
      {"--pid-path=/run/nginx.pid\n", "", "", {}},
      {"--conf-path=", prefix, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile ? c.profile : "(no profile)") + " prefix " + c.prefix);
    set_profile(c.profile);
    store_prefix(c.prefix);
    EXPECT_EQ(c.main, CNginxManager::instance().main_config_file(c.prefix));
    std::vector<ApacheVirtualHost> out;
    EXPECT_EQ(c.shown.empty() ? 1 : 0, enumerate(out));
    EXPECT_EQ(c.shown, show(out));
  }
}

TEST_F(NginxVhostsTest, UnreadableMainFileGivesOne) {
  test_support::TempDir tree;
  tree.make_dirs("conf/nginx.conf");  // a directory where the file should be
  store_prefix(tree.path());
  std::vector<ApacheVirtualHost> out(1);
  EXPECT_EQ(1, enumerate(out));
  EXPECT_EQ(1u, out.size());
  std::vector<std::string> files;
  EXPECT_EQ(1, CNginxManager::instance().get_all_save_vhost_files(tree.file("nope"), files));
  EXPECT_EQ((Shown{tree.file("nope")}), files);
}

// --- Debian's tree beside Debian's server ---------------------------------

struct Site {
  const char* file;                // below /etc/nginx
  std::vector<const char*> shown;  // directives as the server prints them
  std::string record;              // ip|port|server_name|document_root
};

// The sections of "nginx -T" output: file name -> printed text, in order.
std::vector<std::pair<std::string, std::string>> sections_of(const std::string& printed) {
  const std::string header = "# configuration file ";
  std::vector<std::pair<std::string, std::string>> sections;
  for (const std::string& line : lines_of(printed)) {
    if (line.compare(0, header.size(), header) == 0 && line.back() == ':') {
      sections.emplace_back(line.substr(header.size(), line.size() - header.size() - 1), "");
    } else if (!sections.empty()) {
      sections.back().second += line + "\n";
    }
  }
  return sections;
}

TEST_F(NginxVhostsTest, DebianTreeListsWhatTheServerShows) {
  if (::access(kNginx, X_OK) != 0) GTEST_SKIP() << kNginx << " is not installed";
  if (::access(NGINX_DEBIAN_FIXTURE "/nginx.conf", R_OK) != 0)
    GTEST_SKIP() << "no fixture tree at " << NGINX_DEBIAN_FIXTURE;
  if (!g_network_ready) GTEST_SKIP() << "no private network: " << g_why_no_network;

  test_support::TempDir temp;
  const std::string tree = temp.file("nginx");
  ASSERT_TRUE(wsm::exited_cleanly(wsm::run_program({"cp", "-R", NGINX_DEBIAN_FIXTURE, tree})));
  ASSERT_EQ(0, ::chmod((tree + "/sites-enabled").c_str(), 0755));
  test_support::restore_enabled_links(tree);
  temp.write("nginx/sites-enabled/site-a.conf",
             "server {\n\tlisten 8081;\n\tserver_name a.example.com;\n\troot /srv/a;\n}\n");
  temp.write("nginx/sites-enabled/site-b.conf",
             "server {\n\tlisten 127.0.0.1:8082;\n\tlisten [::1]:8082;\n"
             "\tserver_name b.example.org;\n\troot html;\n\tlocation / {\n"
             "\t\ttry_files $uri $uri/ =404;\n\t}\n}\n");
  // The server's view: the copy over /etc/nginx, its logs and temporary
  // directories on tmpfs, all in this process's private namespaces.
  ::mkdir("/etc/nginx", 0755);
  ASSERT_EQ(0, ::mount(tree.c_str(), "/etc/nginx", nullptr, MS_BIND, nullptr)) << strerror(errno);
  ASSERT_EQ(0, ::mount("tmpfs", "/var/lib/nginx", "tmpfs", 0, "mode=0755,size=1m"))
      << strerror(errno);
  ::mkdir("/var/log/nginx", 0755);
  std::string printed;
  const int status = wsm::run_program({kNginx, "-T"}, &printed);

  // The prefix that discovery stores for /usr/sbin/nginx.
  store_prefix("/usr");
  set_profile("--conf-path=/etc/nginx/nginx.conf\n--error-log-path=stderr\n");
  std::vector<ApacheVirtualHost> out;
  Shown files;
  const int result = enumerate(out, &files);
  ::umount2("/var/lib/nginx", MNT_DETACH);
  ::umount2("/etc/nginx", MNT_DETACH);
  ASSERT_TRUE(wsm::exited_cleanly(status)) << printed;
  EXPECT_EQ(0, result);

  const Site sites[] = {
      {"sites-enabled/default",
       {"listen 80 default_server;", "listen [::]:80 default_server;", "root /var/www/html;",
        "server_name _;"},
       "[::]|80|*:80|/var/www/html"},
      {"sites-enabled/site-a.conf",
       {"listen 8081;", "server_name a.example.com;", "root /srv/a;"},
       "|8081|a.example.com|/srv/a"},
      {"sites-enabled/site-b.conf",
       {"listen 127.0.0.1:8082;", "listen [::1]:8082;", "server_name b.example.org;", "root html;"},
       "[::1]|8082|b.example.org|/usr/html"},
  };
  // The server prints the three files in this order, each once, with these
  // directives; the enumeration reads them in the same order and gives one
  // record each, in that order.
  const auto sections = sections_of(printed);
  Shown printed_sites;
  Shown read_sites;
  Shown expected_records;
  for (const Site& site : sites) {
    const std::string path = std::string("/etc/nginx/") + site.file;
    for (const auto& section : sections) {
      if (section.first != path) continue;
      printed_sites.push_back(path);
      for (const char* directive : site.shown) {
        EXPECT_NE(std::string::npos, section.second.find(directive)) << path << ": " << directive;
      }
    }
    expected_records.push_back(site.record);
  }
  for (const auto& section : sections) {
    for (std::string line : lines_of(section.second)) {
      line.erase(0, line.find_first_not_of(" \t"));
      if (line.compare(0, 8, "server {") == 0) {
        read_sites.push_back(section.first);
        break;
      }
    }
  }
  EXPECT_EQ((Shown{"/etc/nginx/sites-enabled/default", "/etc/nginx/sites-enabled/site-a.conf",
                   "/etc/nginx/sites-enabled/site-b.conf"}),
            read_sites);
  EXPECT_EQ(read_sites, printed_sites);
  Shown ours;
  for (const std::string& file : files) {
    if (file.find("/sites-enabled/") != std::string::npos) ours.push_back(file);
  }
  EXPECT_EQ(read_sites, ours);
  EXPECT_EQ(expected_records, show(out));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  test_support::CPrivateMounts mounts;
  g_ready = mounts.enter(g_why_not);
  std::unique_ptr<test_support::TempDir> install_dir;
  if (g_ready) {
    // The server's configuration test binds its listen addresses: only
    // ever in a network of this process's own.
    if (::unshare(CLONE_NEWNET) != 0) {
      g_why_no_network = std::string("unshare: ") + strerror(errno);
    } else if (!test_support::bring_loopback_up()) {
      g_why_no_network = "loopback cannot be brought up";
    } else {
      g_network_ready = true;
    }
    install_dir.reset(new test_support::TempDir());
    g_install_dir = install_dir.get();
    std::ofstream("/var/log/version_control", std::ios::trunc) << install_dir->path() << "\n";
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install_dir->path());
    fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config);
    CNginxManager::instance().init(nullptr);
  }
  const int failed = RUN_ALL_TESTS();
  if (g_ready) fwbase::IFWBase::instance()->global_env()->unregister_object(kObjGlobalConfig);
  return failed;
}
