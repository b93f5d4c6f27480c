// What the Apache benchmarks share: a generated Debian-like configuration
// tree of many virtual hosts, the environment Apache's programs expect on
// it, a timed run of a program whose output goes to a file, and the count
// of hosts in an "-S" report.
#ifndef BENCH_APACHETREE_H_
#define BENCH_APACHETREE_H_

#include <string>
#include <vector>

#include "test_support/TempDir.h"

namespace bench {

extern const char kApache[];     // /usr/sbin/apache2
extern const char kApacheCtl[];  // /usr/sbin/apache2ctl

// Makes a Debian-like tree below `top` with `hosts` virtual hosts (named
// site<n>.example.com), `per_file` to a file in sites-available, each file
// linked from sites-enabled, each document root present: apache2.conf
// ("IncludeOptional sites-enabled/*.conf"), ports.conf, and an envvars file
// whose run, lock and log directories are `run_dir` (which must exist).
// Returns the tree's directory, "t<hosts>_<per_file>" below `top`.
std::string make_apache_tree(const test_support::TempDir& top, int hosts, int per_file,
                             const std::string& run_dir);

// The Debian environment for the server program run directly on such a
// tree: what envvars sets, as "NAME=value", plus LANG and PATH.
std::vector<std::string> apache_environment(const std::string& run_dir);

// Runs `args` (args[0] a path) with `environment` (null: this process's),
// its standard output and error to the file `output`, and waits for it.
// The wall time from spawn to reaped exit goes to `elapsed_ms`. Returns the
// exit status, 128 + signal, or -1 when it could not be run. With `cpu_ms`,
// the child's own processor time (user and system) goes there too.
int run_to_file(const std::vector<std::string>& args, const std::vector<std::string>* environment,
                const std::string& output, double& elapsed_ms, double* cpu_ms = nullptr);

// How many name-based hosts an "-S" report in the file `output` lists.
int listed_hosts(const std::string& output);

}  // namespace bench

#endif  // BENCH_APACHETREE_H_
