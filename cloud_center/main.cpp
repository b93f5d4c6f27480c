// cloud_join: joins this server to the cloud management center.
//
//   cloud_join                     the identifier from <install dir>/config/other/cloud_center_uuid
//   cloud_join IDENTIFIER          with a cloud-center identifier
//   cloud_join USER PASSWORD       with an account of the center
//   cloud_join --help              this usage
//
// Prints nothing and exits 0 on success (or when there is no identifier
// file); otherwise prints "Error Code[<code>]: <message>" and exits 255.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cloud_center/join.h"
#include "utility/CUnixHelper.h"

namespace {

const char kUsage[] =
    "usage: cloud_join                 join with the identifier kept in\n"
    "                                  <install dir>/config/other/cloud_center_uuid\n"
    "       cloud_join IDENTIFIER      join with a cloud-center identifier\n"
    "       cloud_join USER PASSWORD   join with an account of the cloud center\n"
    "The cloud center's address is the cloud_center entry of <install dir>/config.xml.\n"
    "Prints nothing and exits 0 on success; otherwise prints \"Error Code[<code>]: <message>\"\n"
    "and exits 255. Run as root: the machine id is kept in /etc/.markmid.\n";

bool asks_for_help(int argc, char** argv) {
  return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (asks_for_help(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int code = 0;
  std::string message;
  const std::string install_dir = utility::CUnixHelper::get_zelmor_path();
  // The agent's own libraries are found in its install directory.
  ::setenv("LD_LIBRARY_PATH", install_dir.c_str(), 1);
  curl_global_init(CURL_GLOBAL_ALL);

  bool ok = true;
  if (argc <= 1) {
    std::string uuid;
    if (read_identifier(identifier_file(install_dir), uuid))
      ok = join_cloud_center_by_uid(install_dir, uuid, code, message);
  } else if (argc == 2) {
    ok = join_cloud_center_by_uid(install_dir, argv[1], code, message);
  } else {
    ok = join_cloud_center(install_dir, argv[1], argv[2], code, message);
  }
  curl_global_cleanup();
  if (ok) return 0;
  std::printf("Error Code[%d]: %s\n", code, message.c_str());
  return 255;
}
