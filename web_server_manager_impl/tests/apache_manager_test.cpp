// The Apache manager on a temporary install tree: discovery against a real
// process started from a copied binary, install and uninstall of the
// Include line, the hooks and the service commands played by small scripts
// put first on PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/fwbase.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"
#include "utility/CXmlEx.h"
#include "web_server_manager_impl/CApacheManager.h"
#include "web_server_manager_impl/program.h"
#include "web_server_manager_impl/tests/apache_test_env.h"

namespace {

using test_support::read_file;

// These paths lie below the install directory. The settings file receives apache_path,
// apache_version and apache_arch, and the plugin conf receives the LoadModule line.
const char kSettings[] = "/config/other/zelmor_config_other.xml";
const char kPluginConf[] = "/config/other/zelmor_apache_plugin.conf";
const char kHookLog[] = "/runlog/resolve_php_path.log";
// This path lies on the private /etc overlay. While it exists, the manager edits apache2.conf in
// the Apache directory instead of conf/httpd.conf.
const char kDebianMainConf[] = "/etc/apache2/apache2.conf";
const char kReport24[] =
    "Server version: Apache/2.4.62 (Unix)\n"
    "Server built:   2024-10-04T15:21:08\n"
    "Architecture:   64-bit\n";
// The last line has no newline. Install must add one before its Include line, and uninstall leaves
// that newline behind.
const char kOriginalConf[] =
    "ServerRoot \"/srv/apache\"\n"
    "Listen 80\n"
    "# no newline at the end\n"
    "LoadModule mpm_event_module modules/mod_mpm_event.so";

// This is the exact line install is expected to append, quoted and ending in a newline. Tests
// count its occurrences.
std::string include_line(const std::string& install_dir) {
  return "Include \"" + install_dir + "/config/other/zelmor_apache_plugin.conf\"\n";
}

void write_script(const std::string& path, const std::string& body) {
  std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// Restores the file system mounted over a directory when it goes.
struct Mount {
  std::string target;
  ~Mount() {
    // MNT_DETACH lets the unmount go through even while a file on the mount is still open.
    if (!target.empty()) ::umount2(target.c_str(), MNT_DETACH);
  }
};

class ApacheManagerTest : public ::testing::Test {
 protected:
  ApacheManagerTest() : dir_(true) {}

  void SetUp() override {
    // Every test writes /var/log/version_control and may touch /etc. Without the namespace entered
    // by main, that would hit the machine's files.
    if (!apache_test::g_private_mounts) GTEST_SKIP() << "no private mount namespace";
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "/usr/bin:/bin";
    // The test's bin directory is put first on PATH. run_program reads PATH at each call, so "ps"
    // and "service" resolve to the scripts here.
    dir_.make_dirs("bin");
    ::setenv("PATH", (dir_.file("bin") + ":" + old_path_).c_str(), 1);
    // The fake ps prints bin/ps.out, so set_processes fully decides the process list the manager
    // sees.
    write_script(dir_.file("bin/ps"), "cat \"$(dirname \"$0\")/ps.out\"\n");
    set_processes("");
    use_install_dir(dir_.file("install"));
  }

  void TearDown() override {
    stop_server();
    // old_path_ is empty only when SetUp skipped before saving it, and then PATH was never
    // changed.
    if (!old_path_.empty()) ::setenv("PATH", old_path_.c_str(), 1);
  }

  // Lays out an install tree at `install` (settings with placeholders, the
  // hook stand-in, the 2.4 modules), names it the install directory and
  // points the manager at its settings.
  void use_install_dir(const std::string& install) {
    install_ = install;
    // make_dirs takes a path relative to dir_, so the directory's path plus "/" is cut off.
    // `install` must therefore lie below dir_.
    dir_.make_dirs(install.substr(dir_.path().size() + 1) + "/config/other");
    dir_.make_dirs(install.substr(dir_.path().size() + 1) + "/x86");
    std::ofstream(install + kSettings) << host::CGlobalConfig::kTemplate;
    std::string hook = install + "/resolve_php_path";
    std::ofstream(hook) << read_file(AGENT_SOURCE_DIR
                                     "/web_server_manager_impl/tools/resolve_php_path");
    ::chmod(hook.c_str(), 0755);
    std::ofstream(install + "/zelmor_apache_filter_2.4.so") << "module";
    std::ofstream(install + "/x86/zelmor_apache_filter_2.4.so") << "module";
    // The file is truncated, so only the latest install directory is named. A second call in one
    // test replaces the first.
    std::ofstream("/var/log/version_control", std::ios::trunc) << install << "\n";
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(install);
    // The configuration for this install directory is registered before init, so the manager's
    // next discovery reads and writes this tree's settings.
    ASSERT_TRUE(ec::succeeded(
        fwbase::IFWBase::instance()->global_env()->register_object(kObjGlobalConfig, &config)));
    manager().init(nullptr);
  }

  CApacheManager& manager() { return CApacheManager::instance(); }

  void set_processes(const std::string& lines) { dir_.write("bin/ps.out", lines); }

  // Starts a copy of a harmless binary at `relative` (below the test's
  // directory) with the given mode and owner, and lists it in ps as
  // `ps_column` (its real path when empty).
  void start_server(const std::string& relative, mode_t mode, uid_t owner,
                    const std::string& ps_column = "") {
    std::string exe = dir_.file(relative);
    // A copy of /bin/sleep serves as the server, so /proc/<pid>/exe names a file whose mode and
    // owner the row controls.
    dir_.write(relative, read_file("/bin/sleep"));
    ASSERT_EQ(0, ::chmod(exe.c_str(), mode));
    ASSERT_EQ(0, ::chown(exe.c_str(), owner, owner));
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    // The process is named "httpd" and sleeps 300 seconds, long enough for any test. stop_server
    // kills it earlier.
    if (server_ == 0) {
      ::execl(exe.c_str(), "httpd", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait for the exec, so /proc shows the copied binary.
    std::string link = "/proc/" + std::to_string(server_) + "/exe";
    // Until exec completes, the link still names the test binary. Polling every 5 ms, for up to 30
    // seconds, ensures discovery sees the copy.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      char target[PATH_MAX] = {};
      ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0 && exe == std::string(target, length)) break;
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "server did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The listed pid is the real child's, so discovery reaches the copy through /proc even when
    // ps_column claims another path. The grep line must be skipped.
    set_processes(
        "UID          PID    PPID  C STIME TTY          TIME CMD\n"
        "root           1       0  0 01:00 ?        00:00:01 /sbin/init\n"
        "root " +
        std::to_string(server_) + " 1 0 01:00 ? 00:00:00 " + (ps_column.empty() ? exe : ps_column) +
        " -DFOREGROUND\n"
        "root 4242 4000 0 01:00 pts/0 00:00:00 grep httpd\n");
  }

  void stop_server() {
    // The process is killed and then reaped, so no zombie is left. server_ is reset so TearDown
    // does not act on the pid twice.
    if (server_ <= 0) return;
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // A trusted Apache at `relative` (its bin/httpd runs, its bin/apachectl
  // prints `report`, its conf/httpd.conf holds kOriginalConf). Returns its
  // directory.
  std::string start_apache(const std::string& relative = "srv/apache",
                           const std::string& report = kReport24) {
    // The executable is owned by root with mode 0755, which passes trusted_by_root.
    start_server(relative + "/bin/httpd", 0755, 0);
    write_script(dir_.file(relative + "/bin/apachectl"),
                 "[ \"$1\" = -V ] || exit 2\ncat <<'EOF'\n" + report + "EOF\n");
    dir_.write(relative + "/conf/httpd.conf", kOriginalConf);
    return dir_.file(relative);
  }

  std::string setting(const char* key) {
    // The placeholder tells a node that could not be read apart from one that holds an empty
    // value.
    std::string text = "(unreadable)";
    utility::CXmlEx::read_xml_node(install_ + kSettings, std::string("//config/") + key, text);
    return text;
  }

  std::string hook_log() { return read_file(install_ + kHookLog); }

  test_support::RunLogCapture log_;
  test_support::TempDir dir_;
  std::string install_;
  std::string old_path_;
  pid_t server_ = -1;
};

// Acceptance hangs on the file /proc shows, not on the ps column. A ps line naming /usr/sbin/httpd
// is still accepted, and the copy's directory is stored. A file writable by group or others, a
// non-root owner, or an apachectl writable by others is refused.
TEST_F(ApacheManagerTest, DiscoveryTrustsOnlyTheRootOwnedExecutableOfTheProcess) {
  struct Row {
    const char* name;
    mode_t mode;
    uid_t owner;
    const char* ps_column;  // what ps claims; "" for the real path
    bool accepted;
    mode_t control_mode;  // of bin/apachectl beside it
  } rows[] = {
      {"root 0755", 0755, 0, "", true, 0755},
      {"ps names another program", 0755, 0, "/usr/sbin/httpd", true, 0755},
      {"group may write", 0775, 0, "", false, 0755},
      {"others may write", 0757, 0, "", false, 0755},
      {"owned by nobody", 0755, 65534, "", false, 0755},
      {"owned by nobody, ps names the system's", 0755, 65534, "/usr/sbin/httpd", false, 0755},
      {"others may write the control program", 0755, 0, "", false, 0757},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own Apache and install directories, so an accepted earlier row leaves no
    // settings or plugin conf that a later row could read.
    std::string relative = "row" + std::to_string(index++) + "/usr/local/apache2";
    use_install_dir(dir_.file(relative + "-install"));
    start_server(relative + "/bin/httpd", row.mode, row.owner, row.ps_column);
    write_script(dir_.file(relative + "/bin/apachectl"),
                 "cat <<'EOF'\n" + std::string(kReport24) + "EOF\n");
    ::chmod(dir_.file(relative + "/bin/apachectl").c_str(), row.control_mode);

    EXPECT_EQ(row.accepted, manager().add_apache_plugin());
    if (row.accepted) {
      EXPECT_EQ(dir_.file(relative), setting("apache_path"));
      EXPECT_EQ("2.4", setting("apache_version"));
      EXPECT_EQ("64-bit", setting("apache_arch"));
      EXPECT_EQ(
          "LoadModule zelmor_apache_filter \"" + install_ + "/zelmor_apache_filter_2.4.so\"\n",
          read_file(install_ + kPluginConf));
    } else {
      // A refusal leaves the settings byte for byte as the template, writes no plugin conf, and
      // logs the process id.
      EXPECT_EQ(host::CGlobalConfig::kTemplate, read_file(install_ + kSettings));
      EXPECT_FALSE(dir_.exists(relative + "-install" + kPluginConf));
      EXPECT_EQ("", manager().get_apache_install_path());
      EXPECT_TRUE(log_.saw(std::to_string(server_))) << "the refusal names the process";
    }
    stop_server();
  }
}

TEST_F(ApacheManagerTest, ShellTextInPathsIsNeverInterpreted) {
  // The directory name holds a space, a semicolon, $( ), a backtick and a quote. Install and
  // uninstall must pass it to apachectl and the hook as one argument.
  std::string apache = start_apache("srv/my apache;touch PWNED;$(touch PWNED2)'`touch PWNED3`");

  EXPECT_EQ(0, manager().install_apache_plugin());
  EXPECT_EQ(apache, setting("apache_path"));
  EXPECT_EQ("2.4", setting("apache_version"));  // the control program ran
  EXPECT_NE(std::string::npos, hook_log().find(" apache 1 " + apache + "\n")) << hook_log();
  EXPECT_EQ(0, manager().uninstall_apache_plugin());
  EXPECT_NE(std::string::npos, hook_log().find(" apache 2 0 " + apache + "\n")) << hook_log();
  // None of the planted commands may have created a file, either in the test directory or under
  // srv.
  for (const char* planted : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(dir_.exists(planted)) << planted;
    EXPECT_FALSE(dir_.exists(std::string("srv/") + planted)) << planted;
  }
}

// In both layouts, a second install adds nothing. Uninstall removes exactly the Include line and
// keeps the newline install added after the original's last line.
TEST_F(ApacheManagerTest, InstallTwiceAddsOnceAndUninstallRestoresTheBytes) {
  struct Row {
    const char* name;
    bool debian_layout;  // /etc/apache2/apache2.conf readable
    const char* main_conf;
  } rows[] = {
      {"conf/httpd.conf", false, "conf/httpd.conf"},
      {"apache2.conf beside /etc/apache2's", true, "apache2.conf"},
  };
  std::string apache = start_apache();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The file is created on the private /etc overlay. It is removed at the end of the row so the
    // next row sees the other layout.
    if (row.debian_layout) std::ofstream(kDebianMainConf) << "# present\n";
    std::string main_conf = apache + "/" + row.main_conf;
    std::ofstream(main_conf, std::ios::trunc) << kOriginalConf;
    std::string installed = std::string(kOriginalConf) + "\n" + include_line(install_);

    EXPECT_EQ(0, manager().install_apache_plugin());
    EXPECT_EQ(installed, read_file(main_conf));
    EXPECT_EQ(0, manager().install_apache_plugin());
    EXPECT_EQ(installed, read_file(main_conf));
    EXPECT_NE(std::string::npos, read_file(install_ + kPluginConf).find("LoadModule"));

    EXPECT_EQ(0, manager().uninstall_apache_plugin());
    EXPECT_EQ(std::string(kOriginalConf) + "\n", read_file(main_conf));
    EXPECT_EQ(0, manager().uninstall_apache_plugin());
    EXPECT_EQ(std::string(kOriginalConf) + "\n", read_file(main_conf));
    ::unlink(kDebianMainConf);
  }
  std::string log = hook_log();
  std::size_t installs = 0;
  for (std::size_t at = log.find(" apache 1 " + apache + "\n"); at != std::string::npos;
       at = log.find(" apache 1 " + apache + "\n", at + 1))
    ++installs;
  // The result is 4 because each row installs twice. The hook runs on every install, even when the
  // Include line is already present.
  EXPECT_EQ(4u, installs) << log;
}

// Any line naming the plugin conf counts as installed, even a comment or one pointing at another
// directory. Install then returns 0 and leaves the file unchanged.
TEST_F(ApacheManagerTest, AnyLineNamingThePluginConfCountsAsInstalled) {
  const char* contents[] = {
      "Listen 80\n#Include \"/elsewhere/config/other/zelmor_apache_plugin.conf\"\n",
      "Include /opt/agent/config/other/zelmor_apache_plugin.conf",
      "  # zelmor_apache_plugin.conf was here\nListen 80\n",
  };
  std::string apache = start_apache();
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    dir_.write("srv/apache/conf/httpd.conf", content);
    EXPECT_EQ(0, manager().install_apache_plugin());
    EXPECT_EQ(content, read_file(apache + "/conf/httpd.conf"));
  }
}

// Install returns 2 when no module can be used: a version with no module, an empty -V report, or a
// missing module file. The main conf stays untouched, no LoadModule is written, and the hook does
// not run.
TEST_F(ApacheManagerTest, InstallWithoutAUsableModuleWritesNothing) {
  struct Row {
    const char* name;
    const char* report;
    bool remove_module;
  } rows[] = {
      {"unknown version", "Server version: Apache/2.6.1\nArchitecture:   64-bit\n", false},
      {"no report", "", false},
      {"module file missing", kReport24, true},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string relative = "row" + std::to_string(index++);
    use_install_dir(dir_.file(relative + "/install"));
    if (row.remove_module) ::unlink((install_ + "/zelmor_apache_filter_2.4.so").c_str());
    std::string apache = start_apache(relative + "/apache", row.report);

    EXPECT_EQ(2, manager().install_apache_plugin());
    EXPECT_EQ(kOriginalConf, read_file(apache + "/conf/httpd.conf"));
    EXPECT_EQ(std::string::npos, read_file(install_ + kPluginConf).find("LoadModule"));
    EXPECT_EQ("", hook_log());
    stop_server();
  }
}

TEST_F(ApacheManagerTest, UninstallUnderALongInstallDirectory) {
  // The install directory passes through a 100-character component. The assertion at 884 confirms
  // the Include line is longer than 128 bytes, and uninstall must still find and remove it whole.
  use_install_dir(dir_.file(std::string(100, 'd') + "/agent"));
  ASSERT_GE(install_.size(), 78u);
  std::string apache = start_apache();
  ASSERT_EQ(0, manager().install_apache_plugin());
  ASSERT_GT(include_line(install_).size(), 128u);
  EXPECT_EQ(0, manager().uninstall_apache_plugin());
  EXPECT_EQ(std::string(kOriginalConf) + "\n", read_file(apache + "/conf/httpd.conf"));
}

TEST_F(ApacheManagerTest, RewriteThatCannotBeCompletedLeavesTheFile) {
  std::string apache = start_apache();
  std::string conf_dir = apache + "/conf";
  Mount full{};
  // A 64 KiB tmpfs over conf is filled to the last byte, so writing the rewritten file fails with
  // no space left on device.
  ASSERT_EQ(0, ::mount("tmpfs", conf_dir.c_str(), "tmpfs", 0, "size=64k")) << errno;
  full.target = conf_dir;
  std::string installed = std::string(kOriginalConf) + "\n" + include_line(install_);
  struct Row {
    const char* name;
    std::string content;
    bool install;
  } rows[] = {
      {"uninstall", installed, false},
      {"install", kOriginalConf, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ofstream(conf_dir + "/httpd.conf", std::ios::trunc) << row.content;
    ::unlink((conf_dir + "/filler").c_str());
    ASSERT_TRUE(test_support::fill_file_system(conf_dir + "/filler"));

    EXPECT_EQ(
        2, row.install ? manager().install_apache_plugin() : manager().uninstall_apache_plugin());
    // A failed rewrite returns 2 and leaves the old bytes in place, whether install was adding the
    // line or uninstall was removing it.
    EXPECT_EQ(row.content, read_file(conf_dir + "/httpd.conf"));
    EXPECT_TRUE(log_.saw("No space left on device"));
  }
}

TEST_F(ApacheManagerTest, RewriteKeepsOwnerAndMode) {
  std::string apache = start_apache();
  std::string conf = apache + "/conf/httpd.conf";
  // An owner, group and mode that differ from root's make it visible when a rewrite does not carry
  // them over.
  ASSERT_EQ(0, ::chown(conf.c_str(), 1234, 4321));
  ASSERT_EQ(0, ::chmod(conf.c_str(), 0640));
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "install" : "uninstall");
    EXPECT_EQ(0,
              step == 0 ? manager().install_apache_plugin() : manager().uninstall_apache_plugin());
    struct stat info;
    ASSERT_EQ(0, ::stat(conf.c_str(), &info));
    EXPECT_EQ(1234u, info.st_uid);
    EXPECT_EQ(4321u, info.st_gid);
    EXPECT_EQ(0640u, info.st_mode & 07777);
  }
}

TEST_F(ApacheManagerTest, VersionTextFromTheSettings) {
  struct Row {
    const char* version;  // null: the entry is missing
    const char* arch;
    const char* text;
  } rows[] = {
      {"ApacheVersion", "ApacheArch", "v "},
      {"2.2", "64-bit", "v2.2 64-bit"},
      {"2.4", "ApacheArch", "v2.4 "},
      {nullptr, "64-bit", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string xml = "<?xml version=\"1.0\"?>\n<config>\n<apache_path>/etc/httpd</apache_path>\n";
    if (row.version != nullptr)
      xml += std::string("<apache_version>") + row.version + "</apache_version>\n";
    xml += std::string("<apache_arch>") + row.arch + "</apache_arch>\n</config>\n";
    std::ofstream(install_ + kSettings, std::ios::trunc) << xml;
    manager().init(nullptr);  // forgets what an earlier row cached
    EXPECT_EQ(row.text, manager().get_apache_version());
  }
}

TEST_F(ApacheManagerTest, WithoutApacheInstallAndUninstallReportThree) {
  // Only a grep line is listed, so discovery finds no Apache.
  set_processes("root 4242 4000 0 01:00 pts/0 00:00:00 grep httpd\n");
  // Without an Apache, install returns 3 and runs no hook.
  EXPECT_EQ(3, manager().install_apache_plugin());
  EXPECT_EQ("", hook_log());
  // Uninstall also returns 3, but still runs the hook with " apache 2 0" and no directory. The
  // settings stay the template.
  EXPECT_EQ(3, manager().uninstall_apache_plugin());
  EXPECT_NE(std::string::npos, hook_log().find(" apache 2 0\n")) << hook_log();
  EXPECT_EQ(host::CGlobalConfig::kTemplate, read_file(install_ + kSettings));
}

// Discovery that cannot store the directory leaves the placeholder in
// place, which must not be taken for a directory (relative to the working
// directory at that).
TEST_F(ApacheManagerTest, UnstoredDirectoryIsNoDirectory) {
  // The settings file is deleted, so the directory found cannot be stored. A conf is placed under
  // a directory named like the placeholder, and it must stay unedited.
  start_apache();
  ::unlink((install_ + kSettings).c_str());
  dir_.write("ApachePath/conf/httpd.conf", kOriginalConf);
  EXPECT_EQ("", manager().get_apache_install_path());
  EXPECT_EQ(3, manager().install_apache_plugin());
  EXPECT_EQ(kOriginalConf, dir_.read("ApachePath/conf/httpd.conf"));
}

TEST_F(ApacheManagerTest, ServiceCommandsAndRunningCheck) {
  write_script(dir_.file("bin/service"),
               "echo \"$*\" >>\"$(dirname \"$0\")/service.log\"\nexit 3\n");
  EXPECT_EQ(3 << 8, manager().enable_apache_service());
  EXPECT_EQ(3 << 8, manager().disable_apache_service());
  EXPECT_EQ("httpd start\nhttpd stop\n", dir_.read("bin/service.log"));

  // The restart script's failure (a configuration check that did not pass,
  // no control program) is the caller's to know.
  write_script(dir_.file("apache_restart.sh"), "echo \"restarted $#\" >restart.log\nexit 1\n");
  // restart_apache returns the script's exit status. "restarted 0" shows the script received no
  // arguments.
  EXPECT_EQ(1, manager().restart_apache());
  EXPECT_EQ("restarted 0\n", dir_.read("restart.log"));
  write_script(dir_.file("apache_restart.sh"), "echo \"restarted $#\" >>restart.log\n");
  EXPECT_EQ(0, manager().restart_apache());
  EXPECT_EQ("restarted 0\nrestarted 0\n", dir_.read("restart.log"));

  struct Row {
    const char* ps;
    bool running;
  } rows[] = {
      {"root 4242 4000 0 01:00 pts/0 00:00:00 grep httpd\n", false},
      {"root 7 1 0 01:00 ? 00:00:00 /usr/sbin/apache2 -k start\n", false},
      {"root 7 1 0 01:00 ? 00:00:00 /usr/sbin/httpd\n", true},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ps);
    set_processes(row.ps);
    // Only a line naming /usr/sbin/httpd counts as running. An apache2 line, a grep line or an
    // empty list do not.
    EXPECT_EQ(row.running, manager().apache_is_running());
  }
}

TEST_F(ApacheManagerTest, ConcurrentInstallAndUninstallKeepTheFileWhole) {
  std::string apache = start_apache();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 5; ++i) {
        // Threads 0 and 2 start with install and threads 1 and 3 with uninstall, so both
        // operations overlap on the same file.
        if ((t + i) % 2 == 0)
          manager().install_apache_plugin();
        else
          manager().uninstall_apache_plugin();
        manager().get_apache_version();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string content = read_file(apache + "/conf/httpd.conf");
  std::string line = include_line(install_);
  std::size_t first = content.find(line);
  // Whatever the interleaving, the Include line may appear at most once.
  if (first != std::string::npos) {
    EXPECT_EQ(std::string::npos, content.find(line, first + 1));
  }
  ASSERT_EQ(0, manager().uninstall_apache_plugin());
  content = read_file(apache + "/conf/httpd.conf");
  // `sizeof kOriginalConf - 1` is the text's length without its terminator. After the final
  // uninstall, only newlines may follow the original.
  ASSERT_EQ(0u, content.compare(0, sizeof kOriginalConf - 1, kOriginalConf)) << content;
  EXPECT_EQ(std::string::npos, content.find_first_not_of('\n', sizeof kOriginalConf - 1))
      << content;
}

// The restart stand-in checks the configuration and restarts only when the
// check passes.
TEST_F(ApacheManagerTest, RestartScriptRestartsOnlyAfterAPassingCheck) {
  struct Row {
    int configtest_status;
    int exit_status;
    const char* calls;
  } rows[] = {
      {0, 0, "configtest\ngraceful\n"},
      {1, 1, "configtest\n"},
  };
  std::string script = install_ + "/apache_restart.sh";
  std::ofstream(script) << read_file(AGENT_SOURCE_DIR
                                     "/web_server_manager_impl/tools/apache_restart.sh");
  ::chmod(script.c_str(), 0755);
  dir_.make_dirs("srv/my apache/bin");
  std::string apache = dir_.file("srv/my apache");
  ASSERT_TRUE(
      utility::CXmlEx::write_xml_node(install_ + kSettings, "//config/apache_path", apache));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.configtest_status);
    write_script(apache + "/bin/apachectl",
                 "echo \"$1\" >>\"$(dirname \"$0\")/calls\"\n"
                 "[ \"$1\" = configtest ] || exit 0\n"
                 "echo 'AH00526: Syntax error on line 3'\n"
                 "exit " +
                     std::to_string(row.configtest_status) + "\n");
    ::unlink((apache + "/bin/calls").c_str());
    std::string output;
    // The script path reaches the shell as $0 and is quoted there, so the space survives. 2>&1
    // sends the script's errors into the collected output.
    int status = wsm::run_program({"/bin/sh", "-c", "\"$0\" 2>&1", script}, &output);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(row.exit_status, WEXITSTATUS(status)) << output;
    EXPECT_EQ(row.calls, read_file(apache + "/bin/calls"));
    // The error text must reach the output only when the check failed. With a passing check, the
    // script shows nothing of it.
    EXPECT_EQ(row.exit_status != 0, output.find("Syntax error") != std::string::npos) << output;
  }
}

}  // namespace
