// The Nginx server block enumeration beside Nginx's own "-T" report, on
// the same generated trees in the same run: 1,000 and 10,000 server
// blocks, one per file and 100 per file, below a main nginx.conf that
// includes "sites/*.conf" inside its http block. The two are run
// interleaved, three times each. The enumeration runs in-process, in a
// private mount namespace (the install directory named by
// /var/log/version_control is a temporary one) and a private network (the
// configuration test binds the listen addresses), like the tests.
//
// Figures: time of each (min/median/max ms), the peak resident memory of
// this process, the ratio Nginx/ours at 10,000 blocks and the growth of our
// time from 1,000 to 10,000 blocks (linear is about 10). Exits 1 when
// /usr/sbin/nginx is missing or a run fails.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/VhostComparison.h"
#include "host/objects/CGlobalConfig.h"
#include "test_support/CPrivateNamespaces.h"
#include "test_support/PrivateEtc.h"
#include "test_support/TempDir.h"
#include "web_server_manager_impl/CNginxManager.h"

extern char** environ;

namespace {

const char kNginx[] = "/usr/sbin/nginx";
using bench::elapsed_ms;
// Its dir is the prefix: conf/nginx.conf, conf/sites/, logs/, temp/.
using Tree = bench::VhostTree;

std::string server_block(int n) {
  const std::string name = "site" + std::to_string(n) + ".example.com";
  return "server {\n"
         "\tlisten 80;\n"
         "\tlisten [::]:80;\n"
         "\tserver_name " +
         name + " www." + name +
         ";\n"
         "\troot /srv/www/site" +
         std::to_string(n) +
         ";\n"
         "\tindex index.html index.htm;\n"
         "\taccess_log off;\n"
         "\tlocation / {\n"
         "\t\ttry_files $uri $uri/ =404;\n"
         "\t}\n"
         "}\n\n";
}

// A tree with `tree.sites` server blocks, `per_file` to a file in conf/sites,
// whose main file keeps every file Nginx writes inside the tree.
void make_tree(const test_support::TempDir& top, Tree& tree) {
  const std::string name = "t" + std::to_string(tree.sites) + "_" + std::to_string(tree.per_file);
  tree.dir = top.file(name);
  const std::string& dir = tree.dir;
  top.make_dirs(name + "/logs");
  top.make_dirs(name + "/temp");
  top.write(name + "/conf/nginx.conf", "pid " + dir +
                                           "/logs/nginx.pid;\n"
                                           "error_log " +
                                           dir +
                                           "/logs/error.log;\n"
                                           "worker_processes 1;\n"
                                           "events {\n\tworker_connections 64;\n}\n"
                                           "http {\n"
                                           "\tdefault_type application/octet-stream;\n"
                                           "\taccess_log " +
                                           dir +
                                           "/logs/access.log;\n"
                                           "\tclient_body_temp_path " +
                                           dir +
                                           "/temp/body;\n"
                                           "\tproxy_temp_path " +
                                           dir +
                                           "/temp/proxy;\n"
                                           "\tfastcgi_temp_path " +
                                           dir +
                                           "/temp/fastcgi;\n"
                                           "\tuwsgi_temp_path " +
                                           dir +
                                           "/temp/uwsgi;\n"
                                           "\tscgi_temp_path " +
                                           dir +
                                           "/temp/scgi;\n"
                                           "\tserver_names_hash_max_size 65536;\n"
                                           "\tserver_names_hash_bucket_size 128;\n"
                                           "\tinclude sites/*.conf;\n"
                                           "}\n");
  for (int first = 0; first < tree.sites; first += tree.per_file) {
    std::string text;
    for (int n = first; n < first + tree.per_file && n < tree.sites; ++n) text += server_block(n);
    top.write(name + "/conf/sites/site" + std::to_string(first) + ".conf", text);
  }
}

std::string g_install_dir;

// Our enumeration of `tree`, timed, its "vhost file:" lines sent to
// /dev/null; false when it failed or missed blocks.
bool run_ours(Tree& tree) {
  host::CGlobalConfig config = host::CGlobalConfig::for_install_dir(g_install_dir);
  if (!config.set_nginx_path(tree.dir)) return false;
  std::vector<ApacheVirtualHost> out;
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0 || ::dup2(null, 1) < 0) return false;
  ::close(null);
  const auto start = std::chrono::steady_clock::now();
  const int result = CNginxManager::instance().enum_nginx_vhost_infos(out);
  std::fflush(stdout);
  tree.ours_ms.push_back(elapsed_ms(start));
  ::dup2(saved, 1);
  ::close(saved);
  if (result != 0 || out.size() != static_cast<std::size_t>(tree.sites)) {
    std::fprintf(stderr, "enumeration of %s: result %d, %zu blocks\n", tree.dir.c_str(), result,
                 out.size());
    return false;
  }
  return true;
}

// "nginx -T" over `tree`, its report to /dev/null and its errors to
// `errors`; timed into `times` when given. False when it fails.
bool run_nginx(const Tree& tree, const std::string& errors, std::vector<double>* times) {
  std::vector<std::string> arg_text = {kNginx, "-T",          "-c", tree.dir + "/conf/nginx.conf",
                                       "-p",   tree.dir + "/"};
  std::vector<char*> args;
  for (std::string& item : arg_text) args.push_back(&item[0]);
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, kNginx, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child) return false;
  if (times != nullptr) times->push_back(elapsed_ms(start));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s -T on %s: status %d (see %s)\n", kNginx, tree.dir.c_str(), status,
                 errors.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main() {
  if (::access(kNginx, X_OK) != 0) {
    std::fprintf(stderr, "%s is not installed: nothing to compare with\n", kNginx);
    return 1;
  }
  test_support::CPrivateMounts mounts;
  std::string why;
  if (!mounts.enter(why)) {
    std::fprintf(stderr, "private mounts refused: %s\n", why.c_str());
    return 1;
  }
  if (::unshare(CLONE_NEWNET) != 0 || !test_support::bring_loopback_up()) {
    std::fprintf(stderr, "no private network: %s\n", std::strerror(errno));
    return 1;
  }
  test_support::TempDir install_dir;
  g_install_dir = install_dir.path();
  bench::use_install_dir(g_install_dir);
  CNginxManager::instance().init(nullptr);

  test_support::TempDir top;
  const std::string errors = top.file("nginx-T.err");
  std::vector<Tree> trees = bench::vhost_trees();
  for (Tree& tree : trees) {
    make_tree(top, tree);
    // One untimed round each (file cache), checking both accept the tree.
    if (!run_ours(tree) || !run_nginx(tree, errors, nullptr)) return 1;
    tree.ours_ms.clear();
  }
  const auto nginx = [&](const Tree& tree, std::vector<double>* times) {
    return run_nginx(tree, errors, times);
  };
  if (!bench::time_vhost_rounds(trees, run_ours, nginx)) return 1;
  bench::report_vhost_comparison("nginx_vhosts", "nginx", trees);
  bench::forget_install_dir();
  return 0;
}
