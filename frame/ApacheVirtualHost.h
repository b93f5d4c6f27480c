// One virtual host as the web server managers report it, shared by the
// managers, their service object and the plug-in that publishes it.
#ifndef FRAME_APACHEVIRTUALHOST_H_
#define FRAME_APACHEVIRTUALHOST_H_

#include <string>

struct ApacheVirtualHost {
  std::string ip;             // listen address text, "*" for all
  std::string port;           // listen port text
  std::string server_name;    // host name, or "*:" + port when it has no usable one
  std::string document_root;  // the site's root, without a trailing slash or backslash
};

#endif  // FRAME_APACHEVIRTUALHOST_H_
