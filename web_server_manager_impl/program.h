// Running the outside programs of the web server managers (ps, the servers'
// own executables and control programs, the hooks, the restart scripts,
// the updater) without a shell: the words are handed to the program as they
// are, so no path taken from ps, /proc or a settings file is ever
// interpreted. Also the one test every manager applies before root runs a
// program it found through a process: whose file it is.
#ifndef WEB_SERVER_MANAGER_IMPL_PROGRAM_H_
#define WEB_SERVER_MANAGER_IMPL_PROGRAM_H_

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace wsm {

// At most this much of a program's output is kept; the rest is read and
// dropped so the program never blocks on a full pipe.
constexpr std::size_t kMaxProgramOutput = 1024 * 1024;

struct ProgramOptions {
  // The standard output is collected here (at most kMaxProgramOutput
  // bytes); without it the output is inherited.
  std::string* output = nullptr;
  // The standard error goes to /dev/null.
  bool quiet_errors = false;
  // The standard error goes where the standard output goes (into `output`
  // when it is set); wins over quiet_errors.
  bool errors_to_output = false;
  // Changes to the child's environment only, in order: "NAME=value" sets
  // NAME, a bare "NAME" removes it. The caller's environment is never
  // changed, so other threads reading it are not disturbed.
  std::vector<std::string> environment;
};

// Runs `words[0]` with the other words as its arguments and waits for it.
// A name without "/" is looked up on PATH; one with "/" is taken as it is
// (relative to the working directory). Standard input is /dev/null. Returns
// the raw wait status (a program that cannot be run exits with 127), or -1
// when `words` is empty or no child could be started. Safe from any thread.
int run_program(const std::vector<std::string>& words, const ProgramOptions& options);
int run_program(const std::vector<std::string>& words, std::string* output = nullptr,
                bool quiet_errors = false);

// Runs the PHP security module hook of the install directory
// ("resolve_php_path") with `arguments` and waits for it; its result is not
// judged.
void run_php_hook(const std::vector<std::string>& arguments);

// The output of `ps -ef`; empty when it cannot be run.
std::string process_list();

// Whether `status` (from run_program) is a normal exit with status 0.
bool exited_cleanly(int status);

// Whether a file with this status may be run as root on the strength of
// being a web server's executable: a regular file owned by root that
// neither its group nor others may write.
bool trusted_by_root(const struct stat& info);
// The same for the file at `path` (links followed); false when it is missing.
bool trusted_by_root(const std::string& path);

// The executable of process `pid` (decimal digits), read from its /proc
// link: false when it cannot be read, the file was deleted or replaced
// since the process started, or it is not trusted_by_root.
bool trusted_process_executable(const std::string& pid, std::string& exe);

}  // namespace wsm

#endif  // WEB_SERVER_MANAGER_IMPL_PROGRAM_H_
