// How the web commands show the agent's answers; the calls themselves are
// covered by the end-to-end tests.
#include "console/CWebPrinter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace console {
namespace {

Json::Value host(const char* ip, const char* port, const char* name, const char* root) {
  Json::Value value(Json::objectValue);
  value["ip"] = ip;
  value["port"] = port;
  value["server_name"] = name;
  value["document_root"] = root;
  return value;
}

Json::Value dir(const char* path, unsigned int type) {
  Json::Value value(Json::objectValue);
  value["path"] = path;
  value["type"] = type;
  return value;
}

const std::vector<CWebPrinter::ServerState> kServers = {
    {"apache", CWebPrinter::kYes, "v2.4 64-bit", CWebPrinter::kYes},
    {"nginx", CWebPrinter::kNo, "", CWebPrinter::kNo},
    {"tomcat", CWebPrinter::kUnknown, "", CWebPrinter::kUnknown},
    {"other", CWebPrinter::kUnknown, "", CWebPrinter::kNo},
};

TEST(CWebPrinterTest, StatusIsATableOrOneObjectPerServer) {
  std::ostringstream table, json, err;
  CWebPrinter(table, err).status(kServers, false);
  CWebPrinter(json, err).status(kServers, true);
  EXPECT_EQ(
      "server  found  path  version      protection\n"
      "apache  yes    -     v2.4 64-bit  installed\n"
      "nginx   no     -     -            not installed\n"
      "tomcat  -      -     -            -\n"
      "other   -      -     -            not installed\n",
      table.str());
  EXPECT_EQ(
      R"({"server":"apache","found":true,"path":null,"version":"v2.4 64-bit","protection":true})"
      "\n"
      R"({"server":"nginx","found":false,"path":null,"version":null,"protection":false})"
      "\n"
      R"({"server":"tomcat","found":null,"path":null,"version":null,"protection":null})"
      "\n"
      R"({"server":"other","found":null,"path":null,"version":null,"protection":false})"
      "\n",
      json.str());
  EXPECT_EQ("", err.str());
}

TEST(CWebPrinterTest, VirtualHostsAreATableOrOneObjectPerHost) {
  const std::vector<Json::Value> hosts = {
      host("*", "80", "shop.a.com", "/srv/www/shop"),
      host("192.168.0.10", "8080", "*:8080", "/srv/my \"docs\" 网站"),
      host("", "", "", ""),
  };
  static const struct {
    std::vector<Json::Value> hosts;
    bool json;
    const char* shown;
  } rows[] = {
      {hosts, false,
       "ip            port  server_name  document_root\n"
       "*             80    shop.a.com   /srv/www/shop\n"
       "192.168.0.10  8080  *:8080       /srv/my \"docs\" 网站\n"
       "-             -     -            -\n"
       "3 virtual hosts of nginx\n"},
      {{hosts[0]},
       false,
       "ip  port  server_name  document_root\n"
       "*   80    shop.a.com   /srv/www/shop\n"
       "1 virtual host of nginx\n"},
      {{}, false, "ip  port  server_name  document_root\n0 virtual hosts of nginx\n"},
      {hosts, true,
       R"({"ip":"*","port":"80","server_name":"shop.a.com","document_root":"/srv/www/shop"})"
       "\n"
       R"({"ip":"192.168.0.10","port":"8080","server_name":"*:8080",)"
       R"("document_root":"/srv/my \"docs\" 网站"})"
       "\n"
       R"({"ip":"","port":"","server_name":"","document_root":""})"
       "\n"},
      {{}, true, ""},
  };
  for (const auto& row : rows) {
    std::ostringstream out, err;
    CWebPrinter(out, err).vhosts("nginx", row.hosts, row.json);
    EXPECT_EQ(row.shown, out.str()) << row.hosts.size() << (row.json ? " json" : " table");
    EXPECT_EQ("", err.str());
  }
}

TEST(CWebPrinterTest, SiteDirectoriesAreATableOrOneObjectPerDirectory) {
  const std::vector<Json::Value> dirs = {dir("/srv/www", 0), dir("/srv/shop", 4294967295u)};
  std::ostringstream table, json, none, err;
  CWebPrinter(table, err).sites(dirs, false);
  CWebPrinter(json, err).sites(dirs, true);
  CWebPrinter(none, err).sites({}, false);
  EXPECT_EQ(
      "path       type\n"
      "/srv/www   0\n"
      "/srv/shop  4294967295\n"
      "2 site directories\n",
      table.str());
  EXPECT_EQ(
      "{\"path\":\"/srv/www\",\"type\":0}\n"
      "{\"path\":\"/srv/shop\",\"type\":4294967295}\n",
      json.str());
  EXPECT_EQ("path  type\n0 site directories\n", none.str());
  EXPECT_EQ("", err.str());
}

TEST(CWebPrinterTest, CodesAreShownWithTheirMeaning) {
  static const struct {
    ec::EC code;
    const char* shown;
  } rows[] = {
      {0x98200000, "0x98200000 (success)"},
      {0x18200001, "0x18200001 (the agent was called without a command object)"},
      {0x18200002, "0x18200002 (the site list could not be stored; the previous one is kept)"},
      {0x18200003,
       "0x18200003 (the virtual hosts cannot be listed: the server was not found or its "
       "configuration cannot be read)"},
      {0x18200004, "0x18200004 (removing the protection module from Apache failed)"},
      {0x18200005, "0x18200005 (installing the protection module into Apache failed)"},
      {0x18200006, "0x18200006 (restarting Apache failed)"},
      {0x18200008, "0x18200008 (Apache was not found (no version known))"},
      {0x1820000D, "0x1820000D (Nginx was not found (no version known))"},
      {0x1820000E, "0x1820000E (restarting the server failed)"},
      {0x1820000F, "0x1820000F (removing the protection failed)"},
      {0x18200010, "0x18200010 (no running Nginx was found)"},
      {0x18200011, "0x18200011 (installing the protection failed)"},
      {0x18200012, "0x18200012 (Tomcat was not found (no version known))"},
      {0x18200013, "0x18200013 (restarting Tomcat failed)"},
      {0x18200014, "0x18200014 (removing the protection from Tomcat failed)"},
      {0x18200015, "0x18200015 (installing the protection into Tomcat failed)"},
      {0x04020001, "0x04020001 (the agent has no web server manager plug-in loaded)"},
      {0x840C000C, "0x840C000C (the reply was too long for the agent to send)"},
      // Codes without a known meaning are shown alone.
      {0x18200007, "0x18200007"},
      {0x183C0007, "0x183C0007"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.shown, CWebPrinter::describe(row.code));
}

TEST(CWebPrinterTest, ActionsSayWhatWasDoneAndFailuresGoToErr) {
  std::ostringstream out, err;
  CWebPrinter printer(out, err);
  printer.done("restarted apache", 0x98200000);
  EXPECT_EQ(1, printer.failure("web install nginx", 0x18200011));
  EXPECT_EQ("restarted apache: 0x98200000 (success)\n", out.str());
  EXPECT_EQ("agentctl: web install nginx failed: 0x18200011 (installing the protection failed)\n",
            err.str());
}

}  // namespace
}  // namespace console
