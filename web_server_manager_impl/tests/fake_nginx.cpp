// A stand-in for an Nginx executable in the manager tests, for the cases
// the real server cannot give (extra modules, odd version lines). Copied
// to <prefix>/sbin/nginx; it reads its reports from <prefix>/fake/ and
// appends every call, with the LD_LIBRARY_PATH it was given, to
// <prefix>/fake/calls.log.
//   -V       prints fake/V.txt on standard error
//   -v       prints fake/v.txt on standard error
//   master   stays until a signal ends it (a running master process)
//   (none)   a start: logs it and exits 0
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string fake_dir() {
  char exe[PATH_MAX] = {};
  ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, length > 0 ? static_cast<std::size_t>(length) : 0);
  std::string sbin = path.substr(0, path.rfind('/'));
  return sbin.substr(0, sbin.rfind('/')) + "/fake";
}

void log_call(const std::string& dir, const std::string& what) {
  const char* libraries = std::getenv("LD_LIBRARY_PATH");
  std::ofstream(dir + "/calls.log", std::ios::app)
      << what << " LD_LIBRARY_PATH=" << (libraries != nullptr ? libraries : "(unset)") << "\n";
}

void print_report(const std::string& file) {
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  std::cerr << content.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = fake_dir();
  std::string what = argc > 1 ? argv[1] : "start";
  log_call(dir, what);
  if (what == "-V") print_report(dir + "/V.txt");
  if (what == "-v") print_report(dir + "/v.txt");
  if (what == "master") {
    for (;;) ::pause();
  }
  return 0;
}
