// Running the outside programs of the Apache manager (ps, the control
// program, the hooks, the restart script, service) without a shell: the
// words are handed to the program as they are, so no path taken from ps,
// /proc or a settings file is ever interpreted.
#ifndef WEB_SERVER_MANAGER_IMPL_APACHE_COMMAND_H_
#define WEB_SERVER_MANAGER_IMPL_APACHE_COMMAND_H_

#include <cstddef>
#include <string>
#include <vector>

namespace apache {

// At most this much of a program's output is kept; the rest is read and
// dropped so the program never blocks on a full pipe.
constexpr std::size_t kMaxProgramOutput = 1024 * 1024;

// Runs `words[0]` with the other words as its arguments and waits for it.
// A name without "/" is looked up on PATH; one with "/" is taken as it is
// (relative to the working directory). Standard input is /dev/null; with
// `output` the standard output is collected there, otherwise inherited;
// with `quiet_errors` the standard error goes to /dev/null. Returns the
// raw wait status (a program that cannot be run exits with 127), or -1 when
// `words` is empty or no child could be started. Safe from any thread.
int run_program(const std::vector<std::string>& words, std::string* output = nullptr,
                bool quiet_errors = false);

}  // namespace apache

#endif  // WEB_SERVER_MANAGER_IMPL_APACHE_COMMAND_H_
