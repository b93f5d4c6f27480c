#include "console/CWebArgs.h"

#include <gtest/gtest.h>

namespace console {
namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

TEST(CWebArgsTest, ReadsEveryAcceptedFormAndNamesItsMethod) {
  static const struct {
    std::vector<std::string> args;
    CWebArgs::Verb verb;
    bool json;
    const char* server;
    const char* method;
  } rows[] = {
      {{}, CWebArgs::kHelp, false, "", ""},
      {{"--help"}, CWebArgs::kHelp, false, "", ""},
      {{"install", "bogus", "-h"}, CWebArgs::kHelp, false, "", ""},
      {{"status"}, CWebArgs::kStatus, false, "", ""},
      {{"--json", "status"}, CWebArgs::kStatus, true, "", ""},
      {{"vhosts", "apache"}, CWebArgs::kVhosts, false, "apache", "enum_apache_virtual_host"},
      {{"vhosts", "nginx", "--json"}, CWebArgs::kVhosts, true, "nginx", "enum_nginx_virtual_host"},
      {{"vhosts", "tomcat"}, CWebArgs::kVhosts, false, "tomcat", "enum_tomcat_virtual_host"},
      {{"install", "apache"}, CWebArgs::kInstall, false, "apache", "install_apache_module"},
      {{"install", "other"}, CWebArgs::kInstall, false, "other", "install_other_module"},
      {{"uninstall", "nginx"}, CWebArgs::kUninstall, false, "nginx", "uninstall_nginx_module"},
      {{"uninstall", "tomcat"}, CWebArgs::kUninstall, false, "tomcat", "uninstall_tomcat_module"},
      {{"restart", "tomcat"}, CWebArgs::kRestart, false, "tomcat", "restart_tomcat_server"},
      {{"restart", "other"}, CWebArgs::kRestart, false, "other", "restart_other_server"},
      {{"restart", "apache"}, CWebArgs::kRestart, false, "apache", "restart_apache_server"},
      {{"reload", "nginx"}, CWebArgs::kReload, false, "nginx", "reload_nginx_plugin"},
      {{"sites-dir", "get"}, CWebArgs::kSitesGet, false, "", "get_sites_dir"},
      {{"sites-dir", "--json", "get"}, CWebArgs::kSitesGet, true, "", "get_sites_dir"},
      {{"sites-dir", "set"}, CWebArgs::kSitesSet, false, "", ""},
  };
  for (const auto& row : rows) {
    CWebArgs::Action action;
    std::string error;
    ASSERT_TRUE(CWebArgs::parse(row.args, action, error)) << joined(row.args) << error;
    EXPECT_EQ(row.verb, action.verb) << joined(row.args);
    EXPECT_EQ(row.json, action.json) << joined(row.args);
    EXPECT_EQ(row.server, action.server) << joined(row.args);
    EXPECT_EQ(row.method, CWebArgs::method_of(action)) << joined(row.args);
    EXPECT_TRUE(action.dirs.empty()) << joined(row.args);
  }
}

TEST(CWebArgsTest, ReadsSiteDirectoriesWithAndWithoutTypes) {
  CWebArgs::Action action;
  std::string error;
  ASSERT_TRUE(CWebArgs::parse({"sites-dir", "set", "/srv/www", "/srv/shop:2", "/srv/a:b",
                               "/srv/port:8080:4294967295", "/srv/colon:", "--", "-odd:1"},
                              action, error))
      << error;
  EXPECT_EQ(CWebArgs::kSitesSet, action.verb);
  static const struct {
    const char* path;
    unsigned int type;
  } expected[] = {{"/srv/www", 0},    {"/srv/shop", 2},
                  {"/srv/a:b", 0},    {"/srv/port:8080", 4294967295u},
                  {"/srv/colon:", 0}, {"-odd", 1}};
  ASSERT_EQ(sizeof expected / sizeof expected[0], action.dirs.size());
  for (std::size_t i = 0; i < action.dirs.size(); ++i) {
    EXPECT_EQ(expected[i].path, action.dirs[i].path) << i;
    EXPECT_EQ(expected[i].type, action.dirs[i].type) << i;
  }
}

TEST(CWebArgsTest, RefusesBadCommandLines) {
  static const struct {
    std::vector<std::string> args;
    const char* error;
  } errors[] = {
      {{"state"}, "unknown web command \"state\""},
      {{"status", "apache"}, "status takes no arguments"},
      {{"vhosts"}, "vhosts needs one of apache, nginx or tomcat"},
      {{"vhosts", "other"}, "vhosts needs one of apache, nginx or tomcat"},
      {{"vhosts", "apache", "nginx"}, "vhosts needs one of apache, nginx or tomcat"},
      {{"install"}, "install needs one of apache, nginx, tomcat or other"},
      {{"uninstall", "Apache"}, "uninstall needs one of apache, nginx, tomcat or other"},
      {{"restart", "iis"}, "restart needs one of apache, nginx, tomcat or other"},
      {{"reload", "apache"}, "reload serves only nginx"},
      {{"reload"}, "reload serves only nginx"},
      {{"install", "apache", "--json"}, "--json is only for status, vhosts and sites-dir get"},
      {{"sites-dir", "set", "/srv", "--json"}, "--json is only for"},
      {{"sites-dir"}, "sites-dir needs get or set"},
      {{"sites-dir", "list"}, "sites-dir needs get or set"},
      {{"sites-dir", "get", "/srv"}, "sites-dir get takes no arguments"},
      {{"sites-dir", "set", ":3"}, "\":3\" has an empty path"},
      {{"sites-dir", "set", ""}, "\"\" has an empty path"},
      {{"sites-dir", "set", "/srv:4294967296"}, "the type of \"/srv:4294967296\" is above"},
      {{"sites-dir", "set", "-x"}, "unknown option \"-x\""},
      {{"status", "--verbose"}, "unknown option \"--verbose\""},
  };
  for (const auto& row : errors) {
    CWebArgs::Action action;
    std::string error;
    EXPECT_FALSE(CWebArgs::parse(row.args, action, error)) << joined(row.args);
    EXPECT_NE(std::string::npos, error.find(row.error)) << joined(row.args) << ": " << error;
  }
}

}  // namespace
}  // namespace console
