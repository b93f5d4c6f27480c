// The pure parts of the Nginx manager: reading the process list, the
// executable path, the -V and -v reports and the file-type report, the
// profile's content and the pid file's number. No function here touches a
// file or runs a program, so each is tested on literal text.
#ifndef WEB_SERVER_MANAGER_IMPL_NGINX_DISCOVERY_H_
#define WEB_SERVER_MANAGER_IMPL_NGINX_DISCOVERY_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace nginx {

// The process id (second column) of the first line of `ps -ef` output that
// names an Nginx master process: it contains "nginx" and "master" and not
// "grep", nor "php" unless `php_allowed` (hosts laid out with a PHP
// bundle run an Nginx of their own whose lines mention it). False when no
// line does or its id is not a number.
bool find_master_pid(const std::string& ps_output, bool php_allowed, std::string& pid);

// The install prefix of the executable `exe`: the text in front of
// "/sbin/nginx", or else of "/sbin/.nginx.bin". False when neither is in it.
bool prefix_of(const std::string& exe, std::string& prefix);

// The configure arguments of a -V report: the first line containing
// "arguments", from after its first ":" up to the next ":" or the line's
// end, at most 4095 bytes, trimmed.
std::string configure_arguments(const std::string& report);

// Whether Nginx was built with extra static modules, which are not supported.
bool has_added_modules(const std::string& arguments);

// The version major.minor of a -v report's first line ("nginx version:
// nginx/1.22.1" gives "1.22"). False unless both parts are decimal digits:
// the value is stored and passed to other programs.
bool parse_version(const std::string& report, std::string& version);

// The word size from the file-type report of `path` ("<path>: ELF 64-bit
// LSB ..."): the second word after the "<path>:" prefix, else the third
// word. False unless it is "64-bit" or "32-bit".
bool parse_arch(const std::string& report, const std::string& path, std::string& arch);

// The profile: one line per selected configure argument, in their order.
std::string profile_text(const std::vector<std::string>& arguments);

// The process id of a pid file's first line (base 10, a trailing newline
// cut). False unless it is a whole positive number: 0 or a negative id
// would signal a process group.
bool parse_pid(const std::string& content, pid_t& pid);

}  // namespace nginx

#endif  // WEB_SERVER_MANAGER_IMPL_NGINX_DISCOVERY_H_
