// The Apache virtual host enumeration over whole configuration trees: the
// fixture trees of data/vhosts_*/ and small trees written by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/TempDir.h"
#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/tests/vhosts_test_env.h"

namespace vhosts_test {
namespace {

using Shown = std::vector<std::string>;

// `path` less its last `count` components.
std::string parent_of(std::string path, int count = 1) {
  // Each pass drops everything from the last '/' on, so /a/b/c with a count of 2 gives /a.
  for (int i = 0; i < count; ++i) path.erase(path.rfind('/'));
  return path;
}

// One VirtualHost block with its ServerName and DocumentRoot lines.
std::string vhost(const std::string& address, const std::string& name, const std::string& root) {
  return "<VirtualHost " + address + ">\n  ServerName " + name + "\n  DocumentRoot " + root +
         "\n</VirtualHost>\n";
}

TEST_F(VhostsTest, DebianTreeWithThreeEnabledSites) {
  std::vector<ApacheVirtualHost> out;
  // Records are shown as ip|port|server name|document root.
  EXPECT_EQ(0, enumerate(data_dir("vhosts_debian_three_sites"), out));
  // 000-default has no ServerName; ports.conf gives the main server no
  // document root, so it is not listed either.
  EXPECT_EQ(
      (Shown{"[::1]|8080|blog.example.org|/var/www/blog", "*|80|shop.example.com|/var/www/shop"}),
      show(out));
  // The default port is read from the tree during enumeration, and here it is 80.
  EXPECT_EQ(80, CApacheManager::instance().default_port());
}

TEST_F(VhostsTest, SourceLayoutWithMainServerInHttpdConf) {
  const std::string dir = data_dir("vhosts_httpd_layout");
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(dir, out));
  // Two records have no address. Their name falls back to "*:" plus the default port 8081. The
  // main server of httpd.conf comes last, with no address and its root under the tree's htdocs.
  EXPECT_EQ((Shown{"*|8081|*:8081|" + parent_of(dir) + "/www",
                   "||*:8081|" + parent_of(dir, 2) + "/share/intranet",
                   "*|8081|shop.a.com:8081|/srv/shop", "*|80|www.a-site.com|/srv/a",
                   "*|9090|b.example.net|/srv/b", "|8081|*:8081|" + dir + "/htdocs"}),
            show(out));
  EXPECT_EQ(8081, CApacheManager::instance().default_port());
}

// The cycle must end, with each of the three files read once and their hosts listed in reading
// order.
TEST_F(VhostsTest, IncludeCycleEndsWithEachFileReadOnce) {
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(data_dir("vhosts_include_cycle"), out));
  EXPECT_EQ(
      (Shown{"*|80|www.main.test|/srv/main", "*|80|www.a.test|/srv/a", "*|80|www.b.test|/srv/b"}),
      show(out));

  std::vector<std::string> files{"apache2.conf"};
  std::vector<std::string> visited;
  const std::string dir = data_dir("vhosts_include_cycle");
  EXPECT_EQ(
      0, CApacheManager::instance().get_include_file_path(dir + "/apache2.conf", files, visited));
  // files gets every include name as it is met, repeats included, while visited gets each full
  // path once, in the order the files were read.
  EXPECT_EQ((Shown{"apache2.conf", "a.conf", "b.conf", "a.conf", "b.conf", "apache2.conf"}), files);
  EXPECT_EQ((Shown{dir + "/apache2.conf", dir + "/a.conf", dir + "/b.conf"}), visited);
}

TEST_F(VhostsTest, DirectoryPatternTakesEveryRegularFileBelowIt) {
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(data_dir("vhosts_pattern_walk"), out));
  // Any name, any depth, file links followed, the directory link not.
  EXPECT_EQ((Shown{"*|80|www.readme.test|/srv/readme", "*|80|www.two.test|/srv/two",
                   "*|80|www.linked.test|/srv/linked", "*|80|www.one.test|/srv/one"}),
            show(out));
}

TEST_F(VhostsTest, ListenValuesGiveTheDefaultPort) {
  struct Case {
    const char* listen;  // nullptr: no Listen line
    int port;
    const char* port_text;
  };
  // A bare port, an IPv4 or IPv6 address with a port, a lone colon on either side, and quotes all
  // give the port. With no Listen, default_port is still 80, but the main record's port text stays
  // empty.
  const Case cases[] = {
      {"80", 80, "80"},
      {"[::]:80", 80, "80"},
      {"[::1]:8080", 8080, "8080"},
      {"0.0.0.0:80", 80, "80"},
      {"192.0.2.9:8000", 8000, "8000"},
      {":80", 80, "80"},
      {"8080:", 8080, "8080"},
      {"\"8443\"", 8443, "8443"},
      {nullptr, 80, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen == nullptr ? "(none)" : c.listen);
    test_support::TempDir tree;
    tree.write("conf/httpd.conf", std::string(c.listen ? "Listen " + std::string(c.listen) : "") +
                                      "\nServerName localhost\nDocumentRoot /srv/main\n" +
                                      vhost("10.1.1.1", "intranet", "/srv/intra"));
    std::vector<ApacheVirtualHost> out;
    EXPECT_EQ(0, enumerate(tree.path(), out));
    EXPECT_EQ(c.port, CApacheManager::instance().default_port());
    // The intranet block's address has no port, so its record gets the default port only in its
    // name. "localhost" in the main server also becomes "*:" plus the Listen text.
    const std::string port = std::to_string(c.port);
    const std::string text = c.port_text;
    EXPECT_EQ((Shown{"||*:" + port + "|/srv/intra", "|" + text + "|*:" + text + "|/srv/main"}),
              show(out));
  }
}

TEST_F(VhostsTest, BlocksGiveAddressNameAndRoot) {
  test_support::TempDir top;
  const std::string dir = top.path() + "/etc/httpd";
  struct Case {
    std::string block;
    std::string shown;  // "": not listed
  };
  // localhost becomes "*:" plus the port, and a bracketed IPv6 address is kept. ":80" is dropped
  // from a ServerName, but a quoted ":8080" is kept. A bare address gives an empty ip and port.
  // Roots lose quotes and a trailing separator, backslashes become '/', and relative roots and
  // ".." resolve against the configuration directory. A root equal to an earlier one except for
  // case, a block without ServerName and an unclosed block are not listed. A stray closing tag and
  // a commented-out ServerName are ignored.
  const Case cases[] = {
      {vhost("*:8080", "localhost", "/srv/1"), "*|8080|*:8080|/srv/1"},
      {vhost("[::1]:80", "www.v6.test", "/srv/2"), "[::1]|80|www.v6.test|/srv/2"},
      {vhost("[2001:db8::5]:8443", "localhost", "/srv/3"), "[2001:db8::5]|8443|*:8443|/srv/3"},
      {vhost("192.0.2.1:80", "shop.a.com:80", "/srv/4/"), "192.0.2.1|80|shop.a.com|/srv/4"},
      {vhost("*:80", "\"shop.a.com:8080\"", "/srv/5"), "*|80|shop.a.com:8080|/srv/5"},
      {vhost("*", "intranet", "/srv/6"), "||*:80|/srv/6"},
      {vhost("[::1]", "www.v6.test", "/srv/7"), "||www.v6.test|/srv/7"},
      {vhost("*:80", "www.a.org", "\"htdocs/\""), "*|80|www.a.org|" + dir + "/htdocs"},
      {vhost("*:80", "www.b.org", "pub\\site\\"), "*|80|www.b.org|" + dir + "/pub/site"},
      {vhost("*:80", "www.c.org", "../www"), "*|80|www.c.org|" + top.path() + "/etc/www"},
      {vhost("*:80", "www.d.org", "..\\..\\logs"), "*|80|www.d.org|" + top.path() + "/logs"},
      {vhost("*:80", "www.e.org", "/SRV/1"), ""},  // the root of the first, but for case
      {"<VirtualHost *:80>\n  DocumentRoot /srv/no-name\n</VirtualHost>\n", ""},
      {"</VirtualHost>\n<VirtualHost *:81>\n# ServerName www.f.org\n  ServerName www.g.org\n"
       "  DocumentRoot /srv/8\n</VirtualHost>\n",
       "*|81|www.g.org|/srv/8"},
      {"<VirtualHost *:80>\n  ServerName www.open.org\n  DocumentRoot /srv/open\n", ""},
  };
  // All blocks go into one file, so later cases see the earlier roots. The expected list keeps
  // only the listed cases, in order.
  std::string conf;
  Shown expected;
  for (const Case& c : cases) {
    conf += c.block;
    if (!c.shown.empty()) expected.push_back(c.shown);
  }
  top.write("etc/httpd/apache2.conf", conf);
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(dir, out));
  EXPECT_EQ(expected, show(out));
}

TEST_F(VhostsTest, ResultsAndRecordsAlreadyInTheOutput) {
  struct Case {
    const char* name;
    bool main_file;
    bool missing_include_last;
    bool ports_conf;
    int result;
  };
  // The result is 2 with no main file, and also 2 when a missing include is read last, even though
  // ok.conf was read. Reading ports.conf afterwards, or reading the missing include first, gives
  // 0.
  const Case cases[] = {
      {"no main file", false, false, false, 2},
      {"missing include read last", true, true, false, 2},
      {"missing include, then ports.conf", true, true, true, 0},
      {"missing include read first", true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir tree;
    if (c.main_file) {
      tree.write("apache2.conf", c.missing_include_last
                                     ? "Include ok.conf\nInclude missing.conf\n"
                                     : "Include missing.conf\nInclude ok.conf\n");
      tree.write("ok.conf", vhost("*:80", "www.ok.test", "/srv/ok") +
                                vhost("*:80", "www.taken.test", "/Srv/Taken"));
    }
    if (c.ports_conf) tree.write("ports.conf", "Listen 80\n");
    // Records the caller already had stay, take part in the first-wins
    // rule and have their roots resolved too.
    std::vector<ApacheVirtualHost> out{{"1.2.3.4", "80", "www.pre.test", "pre\\site"},
                                       {"*", "80", "www.old.test", "/srv/taken"}};
    EXPECT_EQ(c.result, enumerate(tree.path(), out));
    Shown expected{"1.2.3.4|80|www.pre.test|" + tree.path() + "/pre/site",
                   "*|80|www.old.test|/srv/taken"};
    if (c.main_file) expected.push_back("*|80|www.ok.test|/srv/ok");
    EXPECT_EQ(expected, show(out));
  }
}

TEST_F(VhostsTest, MainServerOfPortsConfAndHttpdConf) {
  test_support::TempDir tree;
  // In httpd.conf the first ServerName and DocumentRoot count. In ports.conf the first Listen and
  // the first DocumentRoot count. Quotes and a trailing slash are dropped from the root, and ":80"
  // from the name.
  tree.write("conf/httpd.conf",
             "ServerName intranet\nListen 8000\nDocumentRoot \"/srv/httpd/\"\n"
             "ServerName www.late.test\n");
  tree.write(
      "ports.conf",
      "Listen 0.0.0.0:8080\nListen 9\nServerName www.ports.test:80\nDocumentRoot /srv/ports\n"
      "DocumentRoot /srv/later\n");
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(tree.path(), out));
  // A ServerName before any Listen has no port to fall back on.
  EXPECT_EQ((Shown{"|8000|*:|/srv/httpd", "|8080|www.ports.test|/srv/ports"}), show(out));
}

TEST_F(VhostsTest, IncludeValuesKeepTheirCaseAndAgentFilesAreNotFollowed) {
  test_support::TempDir tree;
  // Directive names match in any case, while the include paths keep theirs. The agent's own plugin
  // file is not followed, and a quoted directory given to IncludeOptional is read.
  tree.write("apache2.conf",
             "INCLUDE Extra/Shop.conf\nInclude Extra/ZELMOR_apache_plugin.conf\n"
             "IncludeOptional \"Sites/\"\n");
  tree.write("Extra/Shop.conf", vhost("*:80", "www.shop.test", "/srv/shop"));
  tree.write("Extra/ZELMOR_apache_plugin.conf", vhost("*:80", "www.agent.test", "/srv/agent"));
  tree.write("Sites/Blog.conf", vhost("*:80", "www.blog.test", "/srv/blog"));
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(tree.path(), out));
  EXPECT_EQ((Shown{"*|80|www.shop.test|/srv/shop", "*|80|www.blog.test|/srv/blog"}), show(out));
}

TEST_F(VhostsTest, DeepIncludeChainsAndLongLines) {
  // 2000 nested includes, and the host in the last file must still be found.
  const int depth = 2000;
  test_support::TempDir tree;
  tree.write("apache2.conf", "Include level/1.conf\n");
  for (int i = 1; i < depth; ++i) {
    tree.write("level/" + std::to_string(i) + ".conf",
               "Include level/" + std::to_string(i + 1) + ".conf\r\n");
  }
  // Windows line ends, and a comment line far longer than any buffer.
  tree.write("level/" + std::to_string(depth) + ".conf",
             "# " + std::string(1 << 20, 'x') + "\r\n<VirtualHost *:80>\r\n  ServerName " +
                 std::string(5000, 'w') +
                 ".test\r\n  DocumentRoot /srv/deep\r\n</VirtualHost>\r\n");
  std::vector<ApacheVirtualHost> out;
  EXPECT_EQ(0, enumerate(tree.path(), out));
  // The 5000-character name comes back whole, and the CR of the CRLF ends is kept in neither the
  // name nor the root.
  EXPECT_EQ((Shown{"*|80|" + std::string(5000, 'w') + ".test|/srv/deep"}), show(out));
}

}  // namespace
}  // namespace vhosts_test
