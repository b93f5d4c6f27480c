// Helpers for tests that run a real web server from a copy of a packaged
// configuration tree: putting back the links the copy lost, and fetching a
// page from the server.
#ifndef TEST_SUPPORT_SERVERTREE_H_
#define TEST_SUPPORT_SERVERTREE_H_

#include <string>

namespace test_support {

// A copy of a configuration tree that lost its links holds, in place of
// each link of a "*-enabled" directory, a small regular file whose text is
// the link's relative target ("../sites-available/default"). Every such
// file below `tree` whose target exists becomes that link again, as the
// server's enabling tools make them. Other files are left alone.
void restore_enabled_links(const std::string& tree);

// The body of the page "/" that the server on 127.0.0.1:`port` answers for
// host `host` with status 200 (HTTP/1.0 request, at most 1 MiB read, 5 s
// time-outs); "" for any other answer or none.
std::string http_get_page(const std::string& host, int port);

}  // namespace test_support

#endif  // TEST_SUPPORT_SERVERTREE_H_
