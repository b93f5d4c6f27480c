/*
 * Provides two helpers for tests of a web server run from a copied configuration tree.
 * restore_enabled_links walks the tree and turns small regular files in "-enabled" directories
 * back into symlinks to the "../" target they name, when that target is a regular file.
 * http_get_page opens a loopback TCP connection and sends a minimal HTTP/1.0 GET with a Host
 * header. It reads until the peer closes or about 1 MiB has arrived, and returns the body only
 * after an exact "HTTP/1.1 200 " status line.
 */
#include "test_support/ServerTree.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "test_support/TempDir.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

const std::uintmax_t kMaxLinkText = 256;
// The read loop stops once the response reaches this size; the last recv can carry it up to 4095
// bytes past it.
const std::size_t kMaxResponse = 1 << 20;
const int kTimeoutSeconds = 5;

}  // namespace

void restore_enabled_links(const std::string& tree) {
  std::error_code error;
  // The error_code overloads keep a missing tree or an unreadable subdirectory from throwing; the
  // walk stops at the first error.
  for (fs::recursive_directory_iterator it(tree, error), end; !error && it != end;
       it.increment(error)) {
    // Short-circuiting tests is_regular_file before file_size, which would throw for a directory;
    // only files whose parent directory name contains "-enabled", such as sites-enabled/default,
    // go on.
    if (it->is_symlink() || !it->is_regular_file() || it->file_size() > kMaxLinkText ||
        it->path().parent_path().filename().string().find("-enabled") == std::string::npos)
      continue;
    std::string target = read_file(it->path().string());
    if (!target.empty() && target.back() == '\n') target.pop_back();
    // The target must start with "../" and resolve, relative to the file's own directory, to a
    // regular file; "../sites-available/default" inside sites-enabled checks
    // sites-available/default.
    if (target.compare(0, 3, "../") != 0 || !fs::is_regular_file(it->path().parent_path() / target))
      continue;
    std::error_code link_error;
    fs::remove(it->path(), link_error);
    fs::create_symlink(target, it->path(), link_error);
  }
}

std::string http_get_page(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  // Both send and receive time out after kTimeoutSeconds, so a silent server ends the read loop
  // instead of blocking the test.
  timeval timeout = {kTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET / HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a short send skips
    // reading, and the result is "".
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t got;
      while (response.size() < kMaxResponse && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        response.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  const std::size_t body = response.find("\r\n\r\n");
  // The body is everything after the first blank line (CRLF CRLF); without one, or with any other
  // status line, the result is "".
  if (response.compare(0, 13, "HTTP/1.1 200 ") != 0 || body == std::string::npos) return "";
  return response.substr(body + 4);
}

}  // namespace test_support
