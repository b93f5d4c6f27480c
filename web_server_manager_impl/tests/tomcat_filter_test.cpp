// The Tomcat side of the filter on copies of Debian's tomcat10 files and on
// small inline documents: the web.xml entries, the properties file and jar,
// the hosts of server.xml and the path helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/objects/CGlobalConfig.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CTomIun.h"
#include "web_server_manager_impl/tomcat_web_xml_text.h"

namespace {

using test_support::read_file;

// The exact text the install is expected to put into Debian's web.xml: two-space indented filter
// and filter-mapping elements with LF line ends, placed right before the closing </web-app> tag.
// The install test compares web.xml against it byte for byte.
const char kFilterEntries[] =
    "  <filter>\n"
    "    <filter-name>koplafilter</filter-name>\n"
    "    <filter-class>com.kopla.tomcat</filter-class>\n"
    "  </filter>\n"
    "  <filter-mapping>\n"
    "    <filter-name>koplafilter</filter-name>\n"
    "    <url-pattern>/*</url-pattern>\n"
    "  </filter-mapping>\n";

// "@" stands for the install directory of the test with its colon escaped.
const char kProperties[] =
    "zelmor_directory_bit32=@\r\n"
    "zelmor_directory_bit64=@/X64\r\n"
    "zelmor_tomcat_filter_32=@/zelmor_tomcat_filter.dll\r\n"
    "zelmor_tomcat_native_32=@/zelmor_tomcat_native.dll\r\n"
    "zelmor_tomcat_filter_64=@/x64/zelmor_tomcat_filter.dll\r\n"
    "zelmor_tomcat_native_64=@/x64/zelmor_tomcat_native.dll\r\n";

// Reads a copy of one of Debian's files from the TOMCAT_FIXTURE directory. SetUp treats an empty
// result as a missing fixture and skips.
std::string fixture(const std::string& name) {
  return read_file(std::string(TOMCAT_FIXTURE) + "/" + name);
}

// Wraps a body in an XML declaration and a jakartaee web-app root. The body should end in a
// newline so the closing tag starts its own line, and the expected results of a removal are built
// with the same wrapper.
std::string web_app(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<web-app xmlns=\"https://jakarta.ee/xml/ns/jakartaee\" version=\"6.0\">\n" +
         body + "</web-app>\n";
}

// A Tomcat tree with Debian's configuration and an install directory whose
// name holds a colon, which the properties file must escape.
class TomcatFilter : public ::testing::Test {
 protected:
  // The jar is written under the install directory, not under lib. lib is created empty so the
  // install has a place to copy into, and the 13-byte content with an embedded NUL checks that the
  // copy keeps every byte.
  void SetUp() override {
    if (fixture("web.xml").empty()) GTEST_SKIP() << "no fixture at " << TOMCAT_FIXTURE;
    original_ = fixture("web.xml");
    dir_.write("tomcat/conf/web.xml", original_);
    dir_.write("tomcat/conf/server.xml", fixture("server.xml"));
    dir_.make_dirs("tomcat/lib");
    // The length argument is needed because the plain literal constructor would end the string at
    // the embedded NUL, after seven bytes.
    dir_.write("a:b/zelmor_tomcat_filter.jar", std::string("PK\3\4jar\0bytes", 13));
  }

  std::string tomcat() const { return dir_.file("tomcat"); }
  // The colon in "a:b" is what the properties file has to escape.
  std::string install() const { return dir_.file("a:b"); }

  test_support::TempDir dir_;
  // Debian's web.xml as copied in, and the baseline that uninstall must restore exactly.
  std::string original_;
};

TEST_F(TomcatFilter, InstallAppendsToDebiansWebXmlAndUninstallRestoresItByteForByte) {
  // Debian's file has no filter entries, so the check starts out false.
  EXPECT_FALSE(CTomIun::is_tomcat_filter_install(tomcat()));
  ASSERT_TRUE(CTomIun::InitZelmorFilter(tomcat(), install()));

  std::string installed = dir_.read("tomcat/conf/web.xml");
  // The entries go just before the last </web-app>, so the tag and the final newline after it
  // follow them unchanged.
  std::string::size_type end = original_.rfind("</web-app>");
  EXPECT_EQ(original_.substr(0, end) + kFilterEntries + original_.substr(end), installed);
  EXPECT_TRUE(CTomIun::is_tomcat_filter_install(tomcat()));
  // The jar lands in lib under the name koplafilter.jar, with all 13 bytes intact.
  EXPECT_EQ(std::string(std::string("PK\3\4jar\0bytes", 13)),
            dir_.read("tomcat/lib/koplafilter.jar"));

  // Again: already installed, nothing changes.
  ASSERT_TRUE(CTomIun::InitZelmorFilter(tomcat(), install()));
  // A second install sees the entries, leaves web.xml unchanged and still reports success.
  EXPECT_EQ(installed, dir_.read("tomcat/conf/web.xml"));

  // Uninstall reverses all three effects of the install: the web.xml entries, the properties file
  // and the jar in lib.
  ASSERT_TRUE(CTomIun::UnInitZelmorFilter(tomcat()));
  EXPECT_EQ(original_, dir_.read("tomcat/conf/web.xml"));
  EXPECT_FALSE(dir_.exists("tomcat/conf/dll.properties.zelmor"));
  EXPECT_FALSE(dir_.exists("tomcat/lib/koplafilter.jar"));
}

TEST_F(TomcatFilter, PropertiesFileEscapesColonsAndReplacesAnOldOne) {
  // There are seven stale lines, one more than the six the install writes. A write that overwrote
  // the file without truncating it would leave the last stale line behind and fail the comparison.
  dir_.write("tomcat/conf/dll.properties.zelmor",
             "stale=1\r\nstale=2\r\nstale=3\r\n"
             "stale=4\r\nstale=5\r\nstale=6\r\nstale=7\r\n");
  ASSERT_TRUE(CTomIun::InitZelmorFilter(tomcat(), install()));
  // Only the colon of the install directory is escaped, as "\:", so the temporary prefix must not
  // contain one.
  std::string escaped = dir_.path() + "/a\\:b";  // the temporary prefix has no colon
  std::string expected = kProperties;
  // Each '@' in the template becomes the escaped install path. The "X64" of the directory line and
  // the "x64" of the file lines are expected with their case exactly as written.
  for (std::string::size_type at = expected.find('@'); at != std::string::npos;
       at = expected.find('@', at)) {
    expected.replace(at, 1, escaped);
  }
  EXPECT_EQ(expected, dir_.read("tomcat/conf/dll.properties.zelmor"));
}

// With the jar gone the install fails and touches neither web.xml nor the properties file, so the
// jar is checked before any file is written.
TEST_F(TomcatFilter, MissingJarFailsBeforeWebXmlIsEdited) {
  ::unlink(dir_.file("a:b/zelmor_tomcat_filter.jar").c_str());
  EXPECT_FALSE(CTomIun::InitZelmorFilter(tomcat(), install()));
  EXPECT_EQ(original_, dir_.read("tomcat/conf/web.xml"));
  EXPECT_FALSE(dir_.exists("tomcat/conf/dll.properties.zelmor"));
}

// Each mode of RW_WebXML on web.xml files with our entries in several
// states; the file is written only when the mode changed something.
TEST(TomcatWebXml, ModesOnEntryStates) {
  const std::string filter =
      "  <filter><filter-name>koplafilter</filter-name>"
      "<filter-class>com.kopla.tomcat</filter-class></filter>\n";
  const std::string mapping =
      "  <filter-mapping><filter-name>koplafilter</filter-name>"
      "<url-pattern>/*</url-pattern></filter-mapping>\n";
  // Entries of another filter name, which every mode must leave in place.
  const std::string other =
      "  <filter><filter-name>setCharacterEncodingFilter</filter-name></filter>\n"
      "  <filter-mapping><filter-name>setCharacterEncodingFilter</filter-name></filter-mapping>\n";
  struct Row {
    const char* name;
    std::string body;
    bool installed;
    bool add;     // result of add (the file changes only when true)
    bool remove;  // result of remove
    std::string after_remove;
  };
  // With none of our entries, add succeeds and remove also succeeds with nothing to drop. Two
  // filters, or a mapping without its filter, make both check and add fail. Remove then strips
  // both filters together with the mapping, leaves a lone mapping in place and reports false, and
  // drops a lone filter.
  const Row rows[] = {
      {"none", other, false, true, true, other},
      {"one of each", other + filter + mapping, true, false, true, other},
      {"two filters", filter + filter + mapping, false, false, true, ""},
      {"mapping only", other + mapping, false, false, false, other + mapping},
      {"filter only", filter + other, false, false, true, other},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempDir dir;
    std::string path = dir.file("web.xml");
    std::string content = web_app(row.body);
    dir.write("web.xml", content);
    // Check must report the state without rewriting the file, as the next line confirms.
    EXPECT_EQ(row.installed, CTomIun::RW_WebXML(path, kWebXmlCheck));
    EXPECT_EQ(content, dir.read("web.xml"));
    EXPECT_EQ(row.add, CTomIun::RW_WebXML(path, kWebXmlAdd));
    // After a successful add, check must now see the entries. The original content is then written
    // back so that remove starts from the row's own state.
    if (row.add) {
      EXPECT_TRUE(CTomIun::RW_WebXML(path, kWebXmlCheck));
      dir.write("web.xml", content);
    }
    EXPECT_EQ(content, dir.read("web.xml"));
    // Remove runs on the row's original content. Both its result and the file are checked, whether
    // or not it reports success.
    EXPECT_EQ(row.remove, CTomIun::RW_WebXML(path, kWebXmlRemove));
    EXPECT_EQ(web_app(row.after_remove), dir.read("web.xml"));
  }
}

// A missing file, an empty one, an unterminated root and text that is not XML each make check, add
// and remove return false.
TEST(TomcatWebXml, MissingEmptyOrBrokenFileFailsEveryMode) {
  const char* contents[] = {nullptr, "", "<web-app><filter>", "not xml at all"};
  for (const char* content : contents) {
    SCOPED_TRACE(content == nullptr ? "missing" : content);
    test_support::TempDir dir;
    if (content != nullptr) dir.write("web.xml", content);
    for (RWXMLTYPE mode : {kWebXmlCheck, kWebXmlAdd, kWebXmlRemove}) {
      // The mode is printed as its enumerator value, so a failing iteration shows which mode it
      // was.
      EXPECT_FALSE(CTomIun::RW_WebXML(dir.file("web.xml"), mode)) << mode;
    }
    if (content != nullptr) {
      // A failed mode must not rewrite an existing file.
      EXPECT_EQ(content, dir.read("web.xml"));
    }
  }
}

TEST_F(TomcatFilter, DebiansServerXmlListsItsLocalhost) {
  // The fields in order are ip, port, server name and document root. This record stands for one
  // found earlier and must stay first.
  std::vector<ApacheVirtualHost> hosts = {{"1.2.3.4", "81", "kept", "/srv"}};
  // A null settings object is accepted. Debian's server.xml gives one host, localhost, reported as
  // "*:8080", with appBase webapps joined to the Tomcat path by a backslash.
  CTomIun::EnumVirtualHost(nullptr, tomcat(), hosts);
  ASSERT_EQ(2u, hosts.size());
  EXPECT_EQ("kept", hosts[0].server_name);
  EXPECT_EQ("*", hosts[1].ip);
  EXPECT_EQ("8080", hosts[1].port);
  EXPECT_EQ("*:8080", hosts[1].server_name);
  EXPECT_EQ(tomcat() + "\\webapps", hosts[1].document_root);
}

// server.xml shapes: the appBase rules, Context docBases, the kind that
// roots a Host without Context elsewhere, and absolute selections that list
// every Context under every Host.
TEST(TomcatHosts, ServerXmlShapes) {
  // The AJP connector comes first, yet every record gets port 8080, so the port is taken from the
  // HTTP/1.1 connector.
  const char* const kConnector =
      "<Connector port=\"8009\" protocol=\"AJP/1.3\"/>"
      "<Connector port=\"8080\" protocol=\"HTTP/1.1\"/>";
  struct Row {
    const char* name;
    int kind;  // -1: none stored
    std::string engine;
    std::vector<std::string> expected;  // server_name|document_root per record
  };
  // A short relative appBase roots the host at the Tomcat directory itself. A drive path is kept
  // verbatim, and LocalHost matches in any case. A Context docBase with ".." resolves against an
  // absolute appBase and is prefixed with the Tomcat path and a backslash, while an absolute
  // docBase gives an empty root. Kind 2 roots a Host without Context at web/ROOT two levels above
  // its appBase: x/y/z/apps gives x/y/web/ROOT. With kind 0, each Context is listed under every
  // Host.
  const Row rows[] = {
      {"short appBase",
       -1,
       "<Host name=\"www.example.org\" appBase=\"web\"/>",
       {"www.example.org|T"}},
      {"drive appBase", -1, "<Host name=\"LocalHost\" appBase=\"D:\\apps\"/>", {"*:8080|D:\\apps"}},
      {"context up one",
       -1,
       "<Host name=\"a\" appBase=\"/srv/tomcat/webapps\"><Context docBase=\"../site\"/>"
       "<Context docBase=\"/abs\"/></Host>",
       {"a|T\\/srv/tomcat/site", "a|"}},
      {"kind 2 without context",
       2,
       "<Host name=\"127.0.0.1\" appBase=\"x/y/z/apps\"/>",
       {"*:8080|T\\x/y/web/ROOT"}},
      {"two hosts share contexts",
       0,
       "<Host name=\"a\" appBase=\"apps\"><Context docBase=\"one\"/></Host>"
       "<Host name=\"b\" appBase=\"apps\"/>",
       {"a|T\\apps/one", "b|T\\apps/one"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempDir dir;
    // The Tomcat directory. Its absolute prefix is replaced by "T" below, so the expected rows do
    // not depend on the temporary path.
    std::string tomcat = dir.file("T");
    dir.write("T/conf/server.xml", std::string("<Server port=\"-1\"><Service>") + kConnector +
                                       "<Engine name=\"Catalina\">" + row.engine +
                                       "</Engine></Service></Server>\n");
    // The settings belong to a separate install directory, so a stored kind lives there and not in
    // the Tomcat tree.
    host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(dir.file("install"));
    if (row.kind >= 0) {
      ASSERT_TRUE(config.set_tomcat_kind(row.kind));
    }
    std::vector<ApacheVirtualHost> hosts;
    CTomIun::EnumVirtualHost(&config, tomcat, hosts);
    std::vector<std::string> got;
    for (const ApacheVirtualHost& host : hosts) {
      EXPECT_EQ("*", host.ip);
      EXPECT_EQ("8080", host.port);
      std::string root = host.document_root;
      if (root.compare(0, tomcat.size(), tomcat) == 0) root = "T" + root.substr(tomcat.size());
      got.push_back(host.server_name + "|" + root);
    }
    EXPECT_EQ(row.expected, got);
  }
}

// Neither an unterminated server.xml nor a missing Tomcat directory adds a record or removes the
// one already there.
TEST(TomcatHosts, UnreadableServerXmlLeavesTheListAlone) {
  test_support::TempDir dir;
  dir.write("bad/conf/server.xml", "<Server><Service>");
  for (const char* tomcat : {"bad", "missing"}) {
    std::vector<ApacheVirtualHost> hosts = {{"*", "80", "x", "/x"}};
    CTomIun::EnumVirtualHost(nullptr, dir.file(tomcat), hosts);
    EXPECT_EQ(1u, hosts.size()) << tomcat;
  }
}

TEST(TomcatText, PathHostAndEscapes) {
  struct PathRow {
    const char* base;
    const char* relative;
    const char* expected;
  };
  // Relative paths may use either separator, and each ".." climbs one component. A plain name is
  // appended with '/', and an absolute or empty relative path gives an empty string.
  const PathRow paths[] = {
      {"/srv/tomcat/webapps", "../site", "/srv/tomcat/site"},
      {"/srv/tomcat/webapps", "..\\..\\site", "/srv/site"},
      {"/srv/tomcat/webapps", "ROOT", "/srv/tomcat/webapps/ROOT"},
      {"/srv/tomcat/webapps", "/abs", ""},
      {"/srv/tomcat/webapps", "\\abs", ""},
      {"/srv/tomcat/webapps", "", ""},
  };
  for (const PathRow& row : paths) {
    EXPECT_EQ(row.expected, CTomIun::FormatPath(row.base, row.relative))
        << row.base << " + " << row.relative;
  }
  const char* const loopback[] = {"localhost", "LOCALHOST", "127.0.0.1"};
  // The loopback names, in any case, become "*:" plus the port. Other names, even one that starts
  // with localhost, come back unchanged and without the port.
  for (const char* name : loopback) EXPECT_EQ("*:8443", CTomIun::FormatHost(name, "8443")) << name;
  EXPECT_EQ("localhost.example", CTomIun::FormatHost("localhost.example", "80"));
  // Colons and backslashes are each escaped with a backslash, so C:\x\y becomes C\:\\x\\y.
  EXPECT_EQ("C\\:\\\\x\\\\y", CTomIun::ToCplusplusString("C:\\x\\y"));
  // A properties line is key=value, ended with CRLF.
  EXPECT_EQ("a=b\r\n", CTomIun::_MakeLine("a", "b"));
}

}  // namespace

namespace {

// Layouts the block of lines fits, with CRLF kept, and layouts it leaves to
// the XML library.
TEST(TomcatWebXmlText, BlockGoesOnTheLineBeforeTheClosingTag) {
  struct Row {
    const char* content;
    bool fits;
  };
  // The block fits when the root's closing tag has its own line, even with spaces around it, CRLF
  // ends or a namespace prefix. It does not fit when the tag shares a line with content, when the
  // last "</" sits in a comment after the root, or when there are no tags at all.
  const Row rows[] = {
      {"<web-app>\n  <x/>\n</web-app>\n", true},
      {"<web-app>\r\n  <x/>\r\n  </web-app>  \r\n", true},
      {"<j:web-app xmlns:j=\"u\">\n</j:web-app>", true},
      {"<web-app><x/></web-app>\n", false},
      {"<web-app>\n</web-app>\n<!-- </end> -->\n", false},
      {"no tags", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.content);
    std::string added;
    ASSERT_EQ(row.fits, tomcat::insert_filter_block(row.content, added));
    if (!row.fits) continue;
    std::string content = row.content;
    // The expected block starts the line that holds the last "</", which in the fitting rows is
    // the root's closing tag.
    std::string::size_type tag = content.rfind("</");
    std::string::size_type line = content.rfind('\n', tag) + 1;
    // filter_block is given the whole content because the block's line ends follow the file's.
    EXPECT_EQ(content.substr(0, line) + tomcat::filter_block(content) + content.substr(line),
              added);
    // CRLF in the file means CRLF in the block, and LF otherwise.
    EXPECT_EQ(content.find("\r\n") != std::string::npos,
              added.find("  <filter>\r\n") != std::string::npos);
    std::string removed;
    // Removing the block gives back the content byte for byte, and a second remove finds nothing
    // and fails.
    ASSERT_TRUE(tomcat::remove_filter_block(added, removed));
    EXPECT_EQ(content, removed);
    EXPECT_FALSE(tomcat::remove_filter_block(removed, added));
  }
}

// A one-line web.xml takes the entries through the XML library and gives
// them up again.
TEST(TomcatWebXml, OneLineFileGoesThroughTheXmlLibrary) {
  test_support::TempDir dir;
  dir.write("web.xml", "<web-app><servlet/></web-app>\n");
  std::string path = dir.file("web.xml");
  // A one-line file does not fit the text insertion, yet add still succeeds, and remove later
  // restores the exact original bytes.
  ASSERT_TRUE(CTomIun::RW_WebXML(path, kWebXmlAdd));
  EXPECT_TRUE(CTomIun::RW_WebXML(path, kWebXmlCheck));
  ASSERT_TRUE(CTomIun::RW_WebXML(path, kWebXmlRemove));
  EXPECT_FALSE(CTomIun::RW_WebXML(path, kWebXmlCheck));
  EXPECT_EQ("<web-app><servlet/></web-app>\n", dir.read("web.xml"));
}

}  // namespace
