// The pure parts of the Apache manager: reading the process list and the
// control program's -V report, choosing the configuration directory from
// the server's executable, choosing the filter module, and the lines the
// manager writes into Apache's configuration. No function here touches a
// file or runs a program, so each is tested on literal text.
#ifndef WEB_SERVER_MANAGER_IMPL_APACHE_DISCOVERY_H_
#define WEB_SERVER_MANAGER_IMPL_APACHE_DISCOVERY_H_

#include <string>

namespace apache {

// One line of `ps -ef`: the second column (process id) and the eighth (the
// first word of the command).
struct PsProcess {
  std::string pid;
  std::string command;
};

// The last line of `ps_output` that contains `word` and not "grep". False
// when there is none or that line has fewer than eight columns (columns are
// separated by runs of blanks and tabs).
bool find_last_process(const std::string& ps_output, const std::string& word, PsProcess& process);
// Whether any line of `ps_output` contains `word` and not "grep".
bool any_process_with(const std::string& ps_output, const std::string& word);

// Where an Apache whose executable is `exe` keeps its configuration, and
// which program reports its version ("-V").
struct Layout {
  std::string dir;
  std::string control;
  // The layouts that share the machine with a PHP FastCGI manager are not
  // handled: discovery gives up when a php-fpm process runs.
  bool refused_with_php_fpm = false;
};

// False when no layout fits: the path holds no "/bin" or nothing precedes
// it.
bool choose_layout(const std::string& exe, Layout& layout);

// From a -V report: major.minor of the first "Server version" line (the
// text after its first "/" up to the next, cut to its first two
// dot-separated parts), and the second word of the first "Architecture"
// line. Empty when the line is missing.
std::string parse_server_version(const std::string& report);
std::string parse_architecture(const std::string& report);

// The filter module file (relative to the install directory) for a host
// whose uname machine field is `machine`, an Apache of `version` ("2.0",
// "2.2", "2.4") and architecture `arch` ("64-bit"); empty for any other
// version.
std::string choose_filter_module(const std::string& machine, const std::string& version,
                                 const std::string& arch);

// The plug-in configuration file below the install directory.
std::string plugin_conf_path(const std::string& install_dir);
// The one line of the plug-in configuration file.
std::string load_module_line(const std::string& install_dir, const std::string& module);
// The line install appends to Apache's main configuration file (after a
// blank line) and uninstall removes.
std::string include_line(const std::string& install_dir);
// What marks the include as present on any line, commented out or not.
extern const char kIncludeMark[];

// Removes the first occurrence of `line` from `content`; false when there
// is none.
bool remove_first(std::string& content, const std::string& line);

}  // namespace apache

#endif  // WEB_SERVER_MANAGER_IMPL_APACHE_DISCOVERY_H_
