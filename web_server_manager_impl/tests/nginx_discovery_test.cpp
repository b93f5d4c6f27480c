// The text rules of the Nginx manager: the master process in ps, the
// prefix, the -V and -v reports, the file-type report, the profile and the
// pid file.
#include "web_server_manager_impl/nginx_discovery.h"

#include <gtest/gtest.h>

namespace {

const char kPsHeader[] = "UID          PID    PPID  C STIME TTY          TIME CMD\n";

TEST(NginxDiscoveryTest, MasterProcessIsTheFirstMatchingLineOfPs) {
  struct Row {
    const char* name;
    std::string ps;
    bool php_allowed;
    const char* pid;  // nullptr: none found
  } rows[] = {
      {"workers and grep skipped",
       std::string(kPsHeader) + "root 90 80 0 01:00 pts/0 00:00:00 grep nginx master\n" +
           "www-data 101 100 0 01:00 ? 00:00:00 nginx: worker process\n" +
           "root 100 1 0 01:00 ? 00:00:00 nginx: master process /usr/sbin/nginx\n" +
           "root 200 1 0 01:00 ? 00:00:00 nginx: master process /opt/nginx/sbin/nginx\n",
       false, "100"},
      {"a PHP bundle's server skipped",
       std::string(kPsHeader) +
           "root 300 1 0 01:00 ? 00:00:00 nginx: master process /www/php/nginx\n" +
           "root 100 1 0 01:00 ? 00:00:00 nginx: master process /usr/sbin/nginx\n",
       false, "100"},
      {"a PHP bundle's server taken where such bundles are installed",
       std::string(kPsHeader) +
           "root 300 1 0 01:00 ? 00:00:00 nginx: master process /www/php/nginx\n",
       true, "300"},
      {"no master", std::string(kPsHeader) + "www-data 101 100 0 01:00 ? 00:00:00 nginx: worker\n",
       false, nullptr},
      {"a line without a number in the id column", "nginx master\n", false, nullptr},
      {"nothing", "", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string pid;
    EXPECT_EQ(row.pid != nullptr, nginx::find_master_pid(row.ps, row.php_allowed, pid));
    if (row.pid != nullptr) {
      EXPECT_EQ(row.pid, pid);
    }
  }
}

TEST(NginxDiscoveryTest, PrefixIsWhatPrecedesTheExecutable) {
  std::string prefix;
  ASSERT_TRUE(nginx::prefix_of("/usr/local/nginx/sbin/nginx", prefix));
  EXPECT_EQ("/usr/local/nginx", prefix);
  ASSERT_TRUE(nginx::prefix_of("/usr/local/nginx/sbin/.nginx.bin", prefix));
  EXPECT_EQ("/usr/local/nginx", prefix);
  ASSERT_TRUE(nginx::prefix_of("/usr/sbin/nginx", prefix));
  EXPECT_EQ("/usr", prefix);
  EXPECT_FALSE(nginx::prefix_of("/usr/bin/nginx", prefix));
}

TEST(NginxDiscoveryTest, ProfileKeepsTheFileLocationsInTheirOrder) {
  std::string report =
      "nginx version: nginx/1.6.2\nbuilt by gcc 4.8\n"
      "configure arguments: --prefix=/usr/local/nginx --conf-path=/etc/nginx/nginx.conf "
      "--http-client-body-temp-path=/var/lib/nginx/body --with-http_ssl_module\n";
  std::string arguments = nginx::configure_arguments(report);
  EXPECT_FALSE(nginx::has_added_modules(arguments));
  std::vector<std::string> words{"--prefix=/usr/local/nginx", "--conf-path=/etc/nginx/nginx.conf",
                                 "--http-client-body-temp-path=/var/lib/nginx/body",
                                 "--with-http_ssl_module"};
  EXPECT_EQ("--conf-path=/etc/nginx/nginx.conf\n--temp-path=/var/lib/nginx\n",
            nginx::profile_text(words));
  EXPECT_EQ(
      "--error-log-path=/l/e\n--http-log-path=/l/a\n--pid-path=/r/p\n--lock-path=/r/l\n"
      "--temp-path=body\n",
      nginx::profile_text({"--error-log-path=/l/e", "--http-log-path=/l/a", "--pid-path=/r/p",
                           "--lock-path=/r/l", "--http-client-body-temp-path=body"}));
  EXPECT_TRUE(nginx::has_added_modules(
      nginx::configure_arguments("configure arguments: --add-module=/src/extra\n")));
  EXPECT_FALSE(nginx::has_added_modules(
      nginx::configure_arguments("configure arguments: --add-dynamic-module=/src/extra\n")));
}

TEST(NginxDiscoveryTest, VersionIsTakenOnlyAsDigitsDotDigits) {
  struct Row {
    const char* report;
    const char* version;  // nullptr: refused
  } rows[] = {
      {"nginx version: nginx/1.6.2\n", "1.6"},
      {"nginx version: nginx/1.22.1 (Debian)\nmore\n", "1.22"},
      {"  nginx version: nginx/1.21.4.1  \n", "1.21"},
      {"nginx version: nginx/1.6;touch x\n", nullptr},
      {"nginx version: nginx/1.6 $(reboot).2\n", nullptr},
      {"nginx version: nginx/1\n", nullptr},
      {"nginx version: nginx\n", nullptr},
      {"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.report);
    std::string version = "unchanged";
    EXPECT_EQ(row.version != nullptr, nginx::parse_version(row.report, version));
    EXPECT_EQ(row.version != nullptr ? row.version : "unchanged", version);
  }
}

TEST(NginxDiscoveryTest, ArchitectureIsOneOfTheTwoWordSizes) {
  struct Row {
    const char* report;
    const char* path;
    const char* arch;  // nullptr: refused
  } rows[] = {
      {"/usr/sbin/nginx: ELF 64-bit LSB pie executable, x86-64\n", "/usr/sbin/nginx", "64-bit"},
      {"/opt/a b/sbin/nginx: ELF 32-bit LSB executable\n", "/opt/a b/sbin/nginx", "32-bit"},
      {"/x/nginx: ELF 16-bit\n", "/x/nginx", nullptr},
      {"/x/nginx: data\n", "/x/nginx", nullptr},
      {"/x/nginx: ELF `reboot`\n", "/x/nginx", nullptr},
      {"", "/x/nginx", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.report);
    std::string arch;
    EXPECT_EQ(row.arch != nullptr, nginx::parse_arch(row.report, row.path, arch));
    if (row.arch != nullptr) {
      EXPECT_EQ(row.arch, arch);
    }
  }
}

TEST(NginxDiscoveryTest, PidFileMustHoldAPositiveNumber) {
  pid_t pid = 0;
  ASSERT_TRUE(nginx::parse_pid("4321\n", pid));
  EXPECT_EQ(4321, pid);
  for (const char* content : {"", "\n", "0\n", "-1\n", "-4321", "12ab", "12 34", "99999999999"}) {
    SCOPED_TRACE(content);
    EXPECT_FALSE(nginx::parse_pid(content, pid));
  }
}

}  // namespace
