// The web server manager interface in process, over a temporary install
// tree: its method table, virtual host listings cut into intermediate
// replies, the site scan list, the answers for servers this agent does not
// manage, and the service object it publishes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/objects/CGlobalConfig.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "web_server_manager_rpc/tests/WebRpcFixture.h"

namespace web_rpc_test {
namespace {

// One Apache VirtualHost block; an address such as "*:80" shows up in the listings as ip "*" and
// port "80".
std::string vhost(const std::string& address, const std::string& name, const std::string& root) {
  return "<VirtualHost " + address + ">\n  ServerName " + name + "\n  DocumentRoot " + root +
         "\n</VirtualHost>\n";
}

// The table is compared entry by entry in order, so adding, removing or moving a method, or
// changing its description or packed signature, fails this test.
TEST_F(WebRpcTest, PublishesItsMethodsInTableOrder) {
  EXPECT_EQ(kIface, realize_.iatt()->name);
  EXPECT_EQ("a97bf52c-df0a-4b93-b688-5ca06f845914", realize_.iatt()->id);
  EXPECT_EQ("web服务器管理模块", realize_.iatt()->description);
  EXPECT_EQ("", realize_.iatt()->extra);

  // Signature text of a list of virtual host records: brackets for the array, the record name,
  // then each field with its packed type.
  const std::string host =
      "[RpcApacheVirtualHost{ip:string,port:string,server_name:string,document_root:string}]";
  const std::string iis =
      "[RpcIIsWebSite{text1:string,text2:string,text3:string,text4:string,text5:string,"
      "text6:string}]";
  const std::string dir = "[RpcWebshellDir{path:string,type:u32}]";
  struct Row {
    const char* name;
    const char* description;
    std::string signature;
  };
  const std::vector<Row> expected = {
      {"enum_kangle_virtual_host", "枚举kangle服务器虚拟主机信息", "()->(" + host + ")"},
      {"enum_apache_virtual_host", "枚举apache服务器虚拟主机信息", "()->(" + host + ")"},
      {"enum_iis_server_website", "枚举iis服务器网站信息", "()->(" + iis + ")"},
      {"get_kangle_version", "获取kangle版本信息", "()->(string)"},
      {"get_apache_version", "获取apache版本信息", "()->(string)"},
      {"get_iis_version", "获取iis版本信息", "()->(string)"},
      {"restart_kangle_server", "重启kangle服务", "()->(bool)"},
      {"restart_apache_server", "重启apache服务", "()->(bool)"},
      {"restart_iis_server", "重启iis服务", "()->(bool)"},
      {"uninstall_kangle_module", "卸载kangle插件", "()->(bool)"},
      {"uninstall_apache_module", "卸载apache插件", "()->(bool)"},
      {"uinstall_iis_module", "卸载iis插件", "()->(bool)"},
      {"install_kangle_module", "安装kangle插件", "()->(bool)"},
      {"install_apache_module", "安装apache插件", "()->(bool)"},
      {"install_iis_module", "安装iis插件", "()->(bool)"},
      {"set_sites_dir", "设置webshell扫描路径", "(" + dir + ")->()"},
      {"set_sites_dir2", "设置webshell扫描路径", "(" + dir + ",u32)->()"},
      {"get_sites_dir", "获取webshell扫描路径", "()->(" + dir + ")"},
      {"enum_nginx_virtual_host", "枚举nginx服务器虚拟主机信息", "()->(" + host + ")"},
      {"get_nginx_version", "获取nginx版本信息", "()->(string)"},
      {"restart_nginx_server", "重启nginx服务", "()->(bool)"},
      {"install_nginx_module", "安装nginx", "()->(bool)"},
      {"uninstall_nginx_module", "卸载nginx插件", "()->(bool)"},
      {"reload_nginx_plugin", "重新获取nginx插件", "()->(bool)"},
      {"restart_other_server", "重启other服务", "()->(bool)"},
      {"install_other_module", "安装other", "()->(bool)"},
      {"uninstall_other_module", "卸载other插件", "()->(bool)"},
      {"is_other_filter_install", "判断other插件是否安装", "()->(bool)"},
      {"enum_tomcat_virtual_host", "枚举tomcat虚拟主机信息", "()->(" + host + ")"},
      {"get_tomcat_version", "获取tomcat版本信息", "()->(string)"},
      {"restart_tomcat_server", "重启tomcat", "()->(bool)"},
      {"install_tomcat_module", "安装tomcat插件", "()->(bool)"},
      {"uninstall_tomcat_module", "卸载tomcat插件", "()->(bool)"},
      {"is_iis_filter_install", "判断IIS插件是否安装", "()->(bool)"},
      {"is_apache_filter_install", "判断Apache插件是否安装", "()->(bool)"},
      {"is_kangle_filter_install", "判断Kangle插件是否安装", "()->(bool)"},
      {"is_nginx_filter_install", "判断Nginx插件是否安装", "()->(bool)"},
      {"is_tomcat_filter_install", "判断Tomcat插件是否安装", "()->(bool)"},
  };
  auto table = rpc::CIfaceRealize_IWebServerManager::methods();
  // The count is asserted first, so a table of the wrong length stops before the per-entry checks
  // report shifted mismatches.
  ASSERT_EQ(expected.size(), table.count);
  for (std::size_t i = 0; i < table.count; ++i) {
    EXPECT_STREQ(expected[i].name, table.entries[i].name) << i;
    EXPECT_STREQ(expected[i].description, table.entries[i].description) << i;
    EXPECT_EQ(expected[i].signature, table.entries[i].signature()) << i;
  }
}

// ---- virtual host listings ----------------------------------------------------

class VhostListTest : public WebRpcTest {
 protected:
  // An Apache tree of `count` virtual hosts whose roots are `root_length`
  // bytes or more; returns the records expected, in order.
  Shown store_apache_tree(int count, std::size_t root_length = 0) {
    std::string conf;
    Shown expected;
    for (int i = 0; i < count; ++i) {
      std::string name = "www.site" + std::to_string(i) + ".test";
      std::string root = "/srv/site" + std::to_string(i);
      // Pads the root with a slash and 'd's up to root_length: "/srv/site3" (10 bytes) with
      // root_length 1000 gets "/" and 989 'd's, 1000 bytes in all.
      if (root.size() < root_length) root += "/" + std::string(root_length - root.size() - 1, 'd');
      conf += vhost("*:80", name, root);
      // The expected text has the shown_records form: ip, port, server name and root joined by
      // "|".
      expected.push_back("*|80|" + name + "|" + root);
    }
    // Each call rewrites apache2.conf, so a case replaces the previous case's hosts; storing the
    // path points the manager at this tree.
    tree_.write("apache2.conf", conf);
    store_apache_path(tree_.path());
    return expected;
  }

  test_support::TempDir tree_;
};

TEST_F(VhostListTest, LongListsLeaveInRepliesOfAHundred) {
  struct Case {
    int hosts;
    std::vector<std::size_t> chunks;  // intermediate replies, in order
    std::size_t final_records;
  };
  // 250 hosts: 250 > 100, so a chunk of 100 goes; 150 > 100, another 100; the last 50 fit the
  // final reply. 101 gives one chunk and 1 left. Exactly 100 fit one reply, so nothing is sent
  // early, and 0 gives an empty final list.
  const Case cases[] = {
      {250, {100, 100}, 50},
      {100, {}, 100},
      {101, {100}, 1},
      {0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hosts);
    Shown expected = store_apache_tree(c.hosts);
    std::vector<Shown> sent;
    ReadReply reply;
    // sent gets one entry per intermediate reply, each the records of its one output.
    ASSERT_EQ(ec::kWebOk, run("enum_apache_virtual_host", {}, reply, &sent));
    std::vector<std::size_t> sizes;
    Shown all;
    for (const Shown& chunk : sent) {
      sizes.push_back(chunk.size());
      all.insert(all.end(), chunk.begin(), chunk.end());
    }
    Shown last = final_records(reply);
    all.insert(all.end(), last.begin(), last.end());
    EXPECT_EQ(c.chunks, sizes);
    EXPECT_EQ(c.final_records, last.size());
    // Chunks and final reply joined must reproduce the whole list in order, so no record is lost,
    // repeated or reordered across replies.
    expect_same_records(expected, all);
  }
}

TEST_F(VhostListTest, RepliesAreCutAtTheSizeLimitAndNoRecordIsLost) {
  // 1000-byte roots: 100 records would make a reply of about 100 kB.
  Shown expected = store_apache_tree(150, 1000);
  std::vector<Shown> sent;
  ReadReply reply;
  ASSERT_EQ(ec::kWebOk, run("enum_apache_virtual_host", {}, reply, &sent));
  ASSERT_TRUE(reply.parsed);
  EXPECT_LE(reply.length, rpc::kMaxReplySize);
  Shown all;
  for (const Shown& chunk : sent) {
    // With 1000-byte roots the size limit cuts each chunk before the 100-record cap is reached.
    EXPECT_LT(chunk.size(), 100u);
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  ASSERT_GE(sent.size(), 2u);
  // Each chunk holds as many records as fit: the next one would not.
  std::string name = "www.site0.test", root(1000, 'd'), ip = "*", port = "80";
  rpc::RpcApacheVirtualHost one{&ip, &port, &name, &root};
  // Copies of site0's record, whose root has the same 1000-byte length, model the first chunk plus
  // one; every record in sent[0] is at least this long, so if one more of these would overflow the
  // limit, the real next record would too.
  std::vector<rpc::RpcApacheVirtualHost> full(sent[0].size() + 1, one);
  EXPECT_GT(rpc::reply_size(full), rpc::kMaxReplySize);
  Shown last = final_records(reply);
  all.insert(all.end(), last.begin(), last.end());
  expect_same_records(expected, all);
}

TEST_F(VhostListTest, AFailedSendEndsTheIntermediateReplies) {
  Shown expected = store_apache_tree(250);
  std::vector<Shown> sent;
  ReadReply reply;
  // The sink answers kFwIo for every intermediate reply; the method still answers kWebOk and
  // carries what was not sent.
  ASSERT_EQ(ec::kWebOk, run("enum_apache_virtual_host", {}, reply, &sent, ec::kFwIo));
  // The first chunk went to a caller that is gone; the rest, more than a
  // chunk, stays for the final reply.
  ASSERT_EQ(1u, sent.size());
  // The sink records a chunk before returning its code, so the failed chunk still shows up in
  // sent.
  EXPECT_EQ(Shown(expected.begin(), expected.begin() + 100), sent[0]);
  // send_leading_chunks erases only the records it took, 0 to 99, so records 100 to 249 stay in
  // order for the final reply.
  expect_same_records(Shown(expected.begin() + 100, expected.end()), final_records(reply));
}

TEST_F(VhostListTest, ATreeThatCannotBeReadAnswersTheListingFailure) {
  store_apache_path(tree_.path());  // no apache2.conf in it
  ReadReply reply;
  // Without a main configuration file the listing fails with its own code, and the failed method
  // carries no output.
  EXPECT_EQ(ec::kWebEnumFailed, run("enum_apache_virtual_host", {}, reply));
  EXPECT_EQ(0u, reply.results());
}

TEST_F(VhostListTest, LdJoinsTheServerNamesWithoutTheirPorts) {
  tree_.write("apache2.conf",
              vhost("*:80", "shop.a.com", "/srv/shop") + vhost("*:8080", "localhost", "/srv/l"));
  store_apache_path(tree_.path());
  // unique_ptr<char[]> frees with delete[], matching the array new of new_ld_text.
  std::unique_ptr<char[]> ld(rpc::new_ld_text());
  ASSERT_NE(nullptr, ld);
  // Each name is cut at its first colon and followed by a comma, the last one included; the second
  // host's entry comes out as "*", not its ServerName.
  EXPECT_STREQ("shop.a.com,*,", ld.get());

  tree_.write("apache2.conf", "");  // no virtual host: no text
  EXPECT_EQ(nullptr, std::unique_ptr<char[]>(rpc::new_ld_text()));
}

// ---- servers this agent does not manage ---------------------------------------

TEST_F(WebRpcTest, ServersNotManagedHereGetFixedAnswers) {
  // kNone means the reply carries no output at all, unlike kEmptyList, which is one output holding
  // an empty list.
  enum Output { kNone, kTrue, kFalse, kEmptyText, kEmptyList };
  struct Case {
    const char* method;
    ec::EC code;
    Output output;
  };
  // The kangle restart, install and uninstall calls answer true while the IIS module calls answer
  // false; is_kangle_filter_install answers the code 0, not kWebOk, and no output.
  const Case cases[] = {
      {"enum_kangle_virtual_host", ec::kWebOk, kEmptyList},
      {"enum_iis_server_website", ec::kWebOk, kEmptyList},
      {"get_kangle_version", ec::kWebOk, kEmptyText},
      {"get_iis_version", ec::kWebOk, kEmptyText},
      {"restart_kangle_server", ec::kWebOk, kTrue},
      {"restart_iis_server", ec::kWebOk, kTrue},
      {"uninstall_kangle_module", ec::kWebOk, kTrue},
      {"install_kangle_module", ec::kWebOk, kTrue},
      {"uinstall_iis_module", ec::kWebOk, kFalse},
      {"install_iis_module", ec::kWebOk, kFalse},
      {"is_iis_filter_install", ec::kWebOk, kFalse},
      {"is_kangle_filter_install", 0, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ReadReply reply;
    EXPECT_EQ(c.code, run(c.method, {}, reply));
    switch (c.output) {
      case kNone:
        EXPECT_EQ(0u, reply.results());
        break;
      case kTrue:
      case kFalse:
        ASSERT_EQ(1u, reply.results());
        EXPECT_EQ(c.output == kTrue, as_flag(reply.result(0)));
        break;
      case kEmptyText:
        ASSERT_EQ(1u, reply.results());
        EXPECT_EQ("", as_text(reply.result(0)));
        break;
      case kEmptyList:
        EXPECT_TRUE(final_records(reply).empty());
        break;
    }
  }
}

TEST_F(WebRpcTest, ApacheFilterInstalledFollowsTheMainConfiguration) {
  test_support::TempDir tree;
  struct Case {
    const char* stored;  // "" stores the tree
    const char* conf;    // nullptr: no main file
    bool installed;
  };
  // The first case stores a directory that holds neither main file, so even a configuration
  // including the plugin file answers not installed; the others read the tree itself.
  const Case cases[] = {
      {"ApachePath", "Include /x/zelmor_apache_plugin.conf\n", false},
      {"", "Include /x/zelmor_apache_plugin.conf\n", true},
      {"", "Include other.conf\n", false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + (c.conf ? c.conf : "(none)"));
    ::unlink(tree.file("apache2.conf").c_str());
    ::unlink(tree.file("conf/httpd.conf").c_str());
    if (c.conf != nullptr) {  // either main file, whatever this host's layout
      tree.write("apache2.conf", c.conf);
      tree.write("conf/httpd.conf", c.conf);
    }
    // An empty stored field selects the temporary tree, so the check reads the files just written.
    store_apache_path(*c.stored ? std::string(c.stored) : tree.path());
    ReadReply reply;
    // Only a success code is required here, not kWebOk exactly.
    EXPECT_TRUE(ec::succeeded(run("is_apache_filter_install", {}, reply)));
    ASSERT_EQ(1u, reply.results());
    EXPECT_EQ(c.installed, as_flag(reply.result(0)));
  }
}

TEST_F(WebRpcTest, WithNoServerFoundEachActionAnswersItsOwnFailure) {
  // Placeholders stored and nothing in ps: every manager finds nothing,
  // and none of the outside programs it would start is in the tree.
  store_apache_path("ApachePath");
  store_nginx_path("NginxPath");
  // An empty ps output means no running server shows up in the process listing.
  write_install_file("bin/ps.out", "");
  struct Case {
    const char* method;
    ec::EC code;
  };
  const Case cases[] = {
      {"install_apache_module", ec::kWebInstallApache},
      {"uninstall_apache_module", ec::kWebUninstallApache},
      {"restart_apache_server", ec::kWebRestartApache},
      {"install_nginx_module", ec::kWebInstallNginx},
      {"restart_nginx_server", ec::kWebRestartNginx},
      {"get_nginx_version", ec::kWebNoNginxVersion},
      {"install_other_module", ec::kWebInstallNginx},
      {"uninstall_other_module", ec::kWebUninstallNginx},
      {"restart_other_server", ec::kWebRestartNginx},
      {"install_tomcat_module", ec::kWebInstallTomcat},
      {"restart_tomcat_server", ec::kWebRestartTomcat},
      {"get_tomcat_version", ec::kWebNoTomcatVersion},
  };
  test_support::RunLogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ReadReply reply;
    // Each method answers its own failure code; install, uninstall and restart for the other
    // server reuse the Nginx codes.
    EXPECT_EQ(c.code, run(c.method, {}, reply));
    EXPECT_EQ(0u, reply.results());  // a failure carries no output
  }
  // Removing what is not installed succeeds.
  for (const char* method : {"uninstall_nginx_module", "uninstall_tomcat_module"}) {
    SCOPED_TRACE(method);
    ReadReply reply;
    EXPECT_EQ(ec::kWebOk, run(method, {}, reply));
    ASSERT_EQ(1u, reply.results());
    EXPECT_TRUE(as_flag(reply.result(0)));
  }
}

TEST_F(WebRpcTest, PlainHooksRunWithTheStoredApacheDirectory) {
  // A resolve_php_path script in the working directory appends its arguments to hook.log,
  // recording how each hook calls it.
  write_install_file("resolve_php_path",
                     "#!/bin/sh\necho \"$*\" >>\"$(dirname \"$0\")/hook.log\"\n");
  ::chmod(install_file("resolve_php_path").c_str(), 0755);
  store_apache_path("/srv/apache conf");
  rpc::install_hvl_hook();
  store_apache_path("ApachePath");
  rpc::uninstall_hvl_hook();
  // install passes "apache 1 <dir>", uninstall "apache 2 0 <dir>"; the directory with a space
  // arrives whole, and each hook reads the directory stored when it runs.
  EXPECT_EQ("apache 1 /srv/apache conf\napache 2 0 ApachePath\n",
            test_support::read_file(install_file("hook.log")));
  ::unlink(install_file("resolve_php_path").c_str());
  ::unlink(install_file("hook.log").c_str());
}

// A running Nginx master started from the stand-in executable, listed by
// the test's ps, with the updater and the file-type utility the discovery
// runs from the install directory. Stopped when the object goes.
class RunningNginx {
 public:
  RunningNginx() {
    // The executable sits at prefix/sbin/nginx; reload_nginx_plugin is expected to store this
    // prefix.
    prefix_ = tree_.path() + "/nginx";
    exe_ = prefix_ + "/sbin/nginx";
    tree_.write("nginx/sbin/nginx", test_support::read_file(FAKE_NGINX));
    EXPECT_EQ(0, ::chown(exe_.c_str(), 0, 0));
    EXPECT_EQ(0, ::chmod(exe_.c_str(), 0755));
    tree_.write("nginx/fake/V.txt",
                "nginx version: nginx/1.6.2\nconfigure arguments: --prefix=/usr/local/nginx\n");
    tree_.write("nginx/fake/v.txt", "nginx version: nginx/1.6.2\n");
    write_script("ZMUpdate", "exit 0\n");
    // The file utility reports whatever path it is given as a 64-bit ELF executable.
    write_script("tool/file", "printf '%s: ELF 64-bit LSB pie executable, x86-64\\n' \"$1\"\n");
    pid_ = ::fork();
    // In the child, exec replaces the process with the executable and argument "master"; if exec
    // fails, _exit(127) ends the child without running the parent's atexit handlers or flushing
    // its copied buffers.
    if (pid_ == 0) {
      ::execl(exe_.c_str(), "nginx", "master", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Listed once /proc shows the program, as discovery reads it there.
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    // Polls up to 6000 times every 5 ms, about 30 seconds, until /proc/<pid>/exe resolves to the
    // executable, meaning the exec has happened; before that the child's exe is still the test
    // binary.
    for (int i = 0; i < 6000; ++i) {
      char target[4096] = {};
      ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0 && exe_ == std::string(target, length)) break;
      ::usleep(5000);
    }
    // One ps line in the -ef column layout: user root, the child's pid, parent 1, and a command
    // naming the master process and the executable path.
    write_install_file("bin/ps.out",
                       "UID PID PPID C STIME TTY TIME CMD\nroot " + std::to_string(pid_) +
                           " 1 0 01:00 ? 00:00:00 nginx: master process " + exe_ + "\n");
  }
  // Emptying ps.out hides the process from later discovery; waitpid reaps the killed child so no
  // zombie is left.
  ~RunningNginx() {
    write_install_file("bin/ps.out", "");
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& prefix() const { return prefix_; }

 private:
  static void write_script(const std::string& relative, const std::string& body) {
    write_install_file(relative, "#!/bin/sh\n" + body);
    ::chmod(install_file(relative).c_str(), 0755);
  }

  test_support::TempDir tree_;
  std::string prefix_;
  std::string exe_;
  pid_t pid_ = -1;
};

TEST_F(WebRpcTest, NginxReloadAnswersWhetherNginxWasFound) {
  test_support::RunLogCapture log;
  ReadReply none;
  // With no master running, reload fails with its own code and no output.
  EXPECT_EQ(ec::kWebReloadNginx, run("reload_nginx_plugin", {}, none));
  EXPECT_EQ(0u, none.results());

  RunningNginx nginx;
  ReadReply found;
  EXPECT_EQ(ec::kWebOk, run("reload_nginx_plugin", {}, found));
  ASSERT_EQ(1u, found.results());
  EXPECT_TRUE(as_flag(found.result(0)));
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install_dir());
  std::string stored;
  EXPECT_TRUE(config.get_nginx_path(stored));
  // The stored path is the prefix laid out by RunningNginx, not the --prefix named in V.txt.
  EXPECT_EQ(nginx.prefix(), stored);
}

// ---- site directories ------------------------------------------------------------

TEST_F(WebRpcTest, BatchesAreWrittenTogetherSortedWithTheFirstTypeKept) {
  // Mode 0 starts the pending list and mode 1 adds to it; "/srv/a" keeps type 2 from the first
  // batch, and the entry with an empty path is skipped.
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/b", 1}, {"/srv/a", 2}}, 0));
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/c", 3}, {"/srv/a", 9}, {"", 5}}, 1));
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/zz", 7}}, 3));  // not a mode: nothing
  EXPECT_EQ(Shown{}, listed_dirs());                  // nothing written before mode 2
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/d", 4}}, 2));
  // The list comes back sorted by path text, whatever the batch order.
  EXPECT_EQ((Shown{"/srv/a|2", "/srv/b|1", "/srv/c|3", "/srv/d|4"}), listed_dirs());
  // The raw file is checked too: the type is stored as a decimal attribute beside the name.
  EXPECT_NE(
      std::string::npos,
      test_support::read_file(install_file(kWebscan)).find(R"(<path name="/srv/a" type="2")"));

  // Mode 2 emptied the batches: the next list starts afresh.
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/e", 5}}, 2));
  EXPECT_EQ((Shown{"/srv/e|5"}), listed_dirs());
  // Mode 3 leaves the pending list as it was.
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/x", 1}}, 0));
  EXPECT_EQ(ec::kWebOk, batch({{"/srv/y", 1}}, 3));
  // An empty last batch still writes what the earlier batches gathered.
  EXPECT_EQ(ec::kWebOk, batch({}, 2));
  EXPECT_EQ((Shown{"/srv/x|1"}), listed_dirs());

  ReadReply set;
  // set_sites_dir replaces the whole list in one call, with the same skipping of empty paths and
  // sorting as the batches.
  EXPECT_EQ(ec::kWebOk, run("set_sites_dir", {dirs({{"/w/2", 0}, {"", 1}, {"/w/1", 8}})}, set));
  EXPECT_EQ((Shown{"/w/1|8", "/w/2|0"}), listed_dirs());
}

TEST_F(WebRpcTest, AFileThatDoesNotLoadIsLeftAloneAndTheWriteFails) {
  // A cut-off document, an empty file, and a document without a webscan element: write_site_dirs
  // returns before changing anything in each.
  const char* contents[] = {"<webscan><scan_path>", "", "<other><scan_path/></other>"};
  test_support::RunLogCapture log;
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    write_install_file(kWebscan, content);
    ReadReply reply;
    EXPECT_EQ(ec::kWebWriteSites, run("set_sites_dir", {dirs({{"/srv/a", 1}})}, reply));
    // The file is byte for byte what was written before the call.
    EXPECT_EQ(content, test_support::read_file(install_file(kWebscan)));
    // None of the three yields a path element, so the listing stays empty.
    EXPECT_EQ(Shown{}, listed_dirs());
  }
  EXPECT_TRUE(log.saw("站点扫描配置文件无法加载"));
}

// Makes a directory read-only for the life of the object, so that even
// root cannot write into it.
struct ReadOnlyDir {
  std::string dir;
  explicit ReadOnlyDir(const std::string& path) : dir(path) {
    // A bind mount of the directory onto itself, then a read-only remount of that bind: the mount
    // refuses writes whatever the permissions or user.
    EXPECT_EQ(0, ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr));
    EXPECT_EQ(0, ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr));
  }
  // MNT_DETACH detaches the mount at once even if something there is still busy.
  ~ReadOnlyDir() { ::umount2(dir.c_str(), MNT_DETACH); }
};

TEST_F(WebRpcTest, AListThatCannotBeWrittenAnswersFailureAndKeepsTheOldFile) {
  ReadReply first;
  ASSERT_EQ(ec::kWebOk, run("set_sites_dir", {dirs({{"/srv/old", 1}})}, first));
  const std::string before = test_support::read_file(install_file(kWebscan));
  {
    ReadOnlyDir read_only(install_file("config/webscan"));
    test_support::RunLogCapture log;
    ReadReply set;
    EXPECT_EQ(ec::kWebWriteSites, run("set_sites_dir", {dirs({{"/srv/new", 2}})}, set));
    // Mode 0 only gathers in memory, so it succeeds on the read-only directory; the failure comes
    // when mode 2 writes.
    EXPECT_EQ(ec::kWebOk, batch({{"/srv/new", 2}}, 0));
    EXPECT_EQ(ec::kWebWriteSites, batch({}, 2));
    EXPECT_TRUE(log.saw("站点扫描配置文件写入失败"));
  }
  // Both failed writes left the old file byte for byte, so the listing still shows the first list.
  EXPECT_EQ(before, test_support::read_file(install_file(kWebscan)));
  EXPECT_EQ((Shown{"/srv/old|1"}), listed_dirs());
}

TEST_F(WebRpcTest, LongSiteListsLeaveInRepliesUnderTheLimit) {
  struct Case {
    int dirs;
    std::size_t path_length;
    std::vector<std::size_t> chunks;  // empty: cut by size, checked below
  };
  // 250 short paths give chunks of 100 and 100 with 50 left for the final reply; 150 paths of 1000
  // bytes are cut by size into two chunks or more.
  const Case cases[] = {{250, 0, {100, 100}}, {150, 1000, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirs);
    std::vector<std::pair<std::string, unsigned>> entries;
    Shown expected;
    for (int i = 0; i < c.dirs; ++i) {
      char number[16];
      // Zero padding keeps the sorted order of the paths equal to numeric order: "/srv/0010"
      // follows "/srv/0009", whereas "/srv/10" would sort before "/srv/9".
      std::snprintf(number, sizeof number, "%04d", i);
      std::string path = std::string("/srv/") + number;
      // Pads with 'p' up to path_length bytes: "/srv/0007" (9 bytes) gets 991 'p's.
      if (path.size() < c.path_length) path += std::string(c.path_length - path.size(), 'p');
      entries.emplace_back(path, static_cast<unsigned>(i));
      expected.push_back(path + "|" + std::to_string(i));
    }
    ReadReply set;
    ASSERT_EQ(ec::kWebOk, run("set_sites_dir", {dirs(entries)}, set));
    std::vector<Shown> sent;
    ReadReply reply;
    ASSERT_EQ(ec::kWebOk, run("get_sites_dir", {}, reply, &sent));
    ASSERT_TRUE(reply.parsed);
    Shown all;
    std::vector<std::size_t> sizes;
    for (const Shown& chunk : sent) {
      sizes.push_back(chunk.size());
      all.insert(all.end(), chunk.begin(), chunk.end());
    }
    if (!c.chunks.empty())
      EXPECT_EQ(c.chunks, sizes);
    else
      EXPECT_GE(sizes.size(), 2u);
    Shown last = final_records(reply);
    all.insert(all.end(), last.begin(), last.end());
    expect_same_records(expected, all);
  }
}

// ---- the service object ------------------------------------------------------------

TEST_F(WebRpcTest, TheServiceObjectIsPublishedBetweenInitAndRelease) {
  IGlobalWebServerManager* service = nullptr;
  ASSERT_TRUE(ec::succeeded(env()->query(kObjWebServerManager, service)));
  ASSERT_NE(nullptr, service);
  EXPECT_EQ(0, service->version());
  EXPECT_EQ("", service->mysql_path());

  // The program paths: the first one made stays for the process.
  store_apache_path("/nonexistent/web");
  // A directory outside the known /etc ones gets bin/httpd appended, as apache_program_of shows
  // below.
  EXPECT_STREQ("/nonexistent/web/bin/httpd", service->apache_path());
  store_apache_path("/etc/apache2");
  EXPECT_STREQ("/nonexistent/web/bin/httpd", service->apache_path());
  store_nginx_path("/nonexistent/opt/nginx");
  const std::string nginx = service->nginx_path();
  // The Nginx program is the stored prefix plus sbin/nginx.
  EXPECT_EQ("/nonexistent/opt/nginx/sbin/nginx", nginx);
  store_nginx_path("/nonexistent/nginx");
  EXPECT_EQ(nginx, service->nginx_path());
  service->release();

  // Clearing initialised_ keeps TearDown from releasing the realization a second time.
  realize_.release();
  initialised_ = false;
  IGlobalWebServerManager* gone = nullptr;
  EXPECT_TRUE(ec::failed(env()->query(kObjWebServerManager, gone)));
  // A failed query leaves the output pointer null.
  EXPECT_EQ(nullptr, gone);
}

TEST(ApacheProgramTest, FollowsTheConfigurationDirectory) {
  // The two /etc directories map to their programs under /usr/sbin, /usr/local/apache gets
  // bin/httpd appended, and an empty directory gives an empty path.
  const std::pair<const char*, const char*> cases[] = {
      {"/etc/httpd", "/usr/sbin/httpd"},
      {"/etc/apache2", "/usr/sbin/apache2"},
      {"/usr/local/apache", "/usr/local/apache/bin/httpd"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.second, CGlobalWebServerManagerImpl::apache_program_of(c.first)) << c.first;
}

}  // namespace
}  // namespace web_rpc_test
