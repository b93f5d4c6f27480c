// The pure parts of Apache discovery: process list, layouts, -V report,
// module table.
#include "web_server_manager_impl/apache_discovery.h"

#include <gtest/gtest.h>

namespace {

// Each row gives an executable path and the layout choose_layout should return. A path with a
// space and a semicolon is kept verbatim in dir and control. /bin/httpd, /opt/httpd and the empty
// path are refused.
TEST(ApacheLayout, ChosenFromTheExecutablePath) {
  struct Row {
    const char* exe;
    bool found;
    const char* dir;
    const char* control;
    bool refused_with_php_fpm;
  } rows[] = {
      {"/usr/sbin/httpd", true, "/etc/httpd", "/usr/sbin/httpd", false},
      {"/usr/sbin/httpd.worker", true, "/etc/httpd", "/usr/sbin/httpd", false},
      {"/usr/sbin/apache2", true, "/etc/apache2", "/usr/sbin/apache2ctl", false},
      {"/usr/local/apache2/bin/httpd", true, "/usr/local/apache2",
       "/usr/local/apache2/bin/apachectl", false},
      {"/www/wdlinux/wdapache/bin/httpd", true, "/www/wdlinux/apache",
       "/www/wdlinux/apache/bin/apachectl", true},
      {"/usr/local/apache_LuManager/bin/httpd", true, "/usr/local/apache",
       "/usr/local/apache/bin/apachectl", true},
      {"/opt/my apache;x/bin/httpd", true, "/opt/my apache;x", "/opt/my apache;x/bin/apachectl",
       false},
      {"/bin/httpd", false, "", "", false},
      {"/opt/httpd", false, "", "", false},
      {"", false, "", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exe);
    apache::Layout layout;
    ASSERT_EQ(row.found, apache::choose_layout(row.exe, layout));
    // dir, control and refused_with_php_fpm are compared only when a layout was found.
    if (!row.found) continue;
    EXPECT_EQ(row.dir, layout.dir);
    EXPECT_EQ(row.control, layout.control);
    EXPECT_EQ(row.refused_with_php_fpm, layout.refused_with_php_fpm);
  }
}

// Header and grep lines are skipped, and the last matching line wins, so pid 11 is taken and not
// 10. A line lacking the TIME column fails find_last_process but still counts for
// any_process_with.
TEST(ApacheProcessList, LastMatchingLineWithoutGrep) {
  const char* header = "UID          PID    PPID  C STIME TTY          TIME CMD\n";
  struct Row {
    const char* lines;
    const char* word;
    bool found;
    const char* pid;
    const char* command;
    bool any;  // some line qualifies, whatever its columns
  } rows[] = {
      {"root 10 1 0 01:00 ? 00:00:00 /usr/sbin/httpd -DFOREGROUND\n"
       "apache 11 10 0 01:00 ? 00:00:00 /usr/sbin/httpd -DFOREGROUND\n"
       "root 99 50 0 01:00 pts/0 00:00:00 grep httpd\n",
       "httpd", true, "11", "/usr/sbin/httpd", true},
      {"root\t 7  1  0 01:00 ?\t00:00:00   /usr/sbin/apache2 -k start", "apache2", true, "7",
       "/usr/sbin/apache2", true},
      {"root 99 50 0 01:00 pts/0 00:00:00 grep httpd\n", "httpd", false, "", "", false},
      {"root 10 1 0 01:00 ? /usr/sbin/httpd\n", "httpd", false, "", "", true},
      {"root 10 1 0 01:00 ? 00:00:00 /usr/sbin/nginx\n", "httpd", false, "", "", false},
      {"", "httpd", false, "", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    apache::PsProcess process;
    // The ps header is prepended to every row, so each parser always sees it as the first line.
    ASSERT_EQ(row.found,
              apache::find_last_process(std::string(header) + row.lines, row.word, process));
    EXPECT_EQ(row.any, apache::any_process_with(std::string(header) + row.lines, row.word));
    if (!row.found) continue;
    EXPECT_EQ(row.pid, process.pid);
    EXPECT_EQ(row.command, process.command);
  }
}

// The version is the major.minor of the first "Server version" line, so the later 9.9.9 line is
// ignored. The architecture is the text after "Architecture:", and is empty when that text is
// missing. The rows for "unknown" and "Apache/2" fix the results "." and "2." as they stand.
TEST(ApacheVersionReport, VersionAndArchitecture) {
  struct Row {
    const char* report;
    const char* version;
    const char* arch;
  } rows[] = {
      {"Server version: Apache/2.4.62 (Debian)\nServer built:   2024-10-04T15:21:08\n"
       "Server's Module Magic Number: 20120211:134\nArchitecture:   64-bit\n",
       "2.4", "64-bit"},
      {"Server version: Apache/2.2.15 (Unix)\nArchitecture:   32-bit\n"
       "Server version: Apache/9.9.9\n",
       "2.2", "32-bit"},
      {"Server version: Apache/2.0.65\n", "2.0", ""},
      // What the text pipeline gave for a version without "/" or dots.
      {"Server version: unknown\nArchitecture:\n", ".", ""},
      {"Server version: Apache/2\n", "2.", ""},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.report);
    EXPECT_EQ(row.version, apache::parse_server_version(row.report));
    EXPECT_EQ(row.arch, apache::parse_architecture(row.report));
  }
}

// An x86_64 host with a 32-bit or unknown-size Apache takes the x86/ copy. Other hosts take the
// top-level module whatever the word size. A version of 2.6, an empty version or "." gives no
// module.
TEST(ApacheFilterModule, ChosenByHostVersionAndArchitecture) {
  struct Row {
    const char* machine;
    const char* version;
    const char* arch;
    const char* module;
  } rows[] = {
      {"x86_64", "2.4", "64-bit", "zelmor_apache_filter_2.4.so"},
      {"x86_64", "2.4", "32-bit", "x86/zelmor_apache_filter_2.4.so"},
      {"x86_64", "2.2", "", "x86/zelmor_apache_filter_2.2.so"},
      {"aarch64", "2.0", "64-bit", "zelmor_apache_filter_2.0.so"},
      {"i686", "2.4", "64-bit", "zelmor_apache_filter_2.4.so"},
      {"i686", "2.2", "32-bit", "zelmor_apache_filter_2.2.so"},
      {"x86_64", "2.6", "64-bit", ""},
      {"x86_64", "", "", ""},
      {"x86_64", ".", "64-bit", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.machine) + " " + row.version + " " + row.arch);
    EXPECT_EQ(row.module, apache::choose_filter_module(row.machine, row.version, row.arch));
  }
}

}  // namespace
