/*
 * Gives IFakeWeb its scripted answers. Most methods return a fixed code through answer, which sets
 * the bool result and returns the code in one step. Protection checks and uninstalls read small
 * files under tmp/ on every call through listed, so a test can change the script between two
 * calls. Site directories pass through two maps under mutex_: the set methods build pending_ and
 * copy it into stored_, and get_sites_dir reads stored_. Long listings go out in batches of
 * kPerReply through realize, which must point at the realization before enum_apache_virtual_host
 * or get_sites_dir runs.
 */
#include "tests/fake_web/IFakeWeb.h"

#include <fstream>

#include "tests/fake_web/CIfaceRealize_IFakeWeb.h"

namespace rpc {

namespace {

// Returned on every success path and used as the code of each intermediate reply. Each other code
// is returned unchanged by the method that scripts that failure.
const ec::EC kOk = 0x98200000;
const ec::EC kEnumFailed = 0x18200003;
const ec::EC kNginxNoVersion = 0x1820000D;
const ec::EC kNginxReload = 0x18200010;
const ec::EC kNginxInstall = 0x18200011;
const ec::EC kUninstallApache = 0x18200004;
const ec::EC kUninstallNginx = 0x1820000F;  // also other's
const ec::EC kUninstallTomcat = 0x18200014;
// Opened in append mode for each line and never truncated here, so records from every call and
// every instance build up until a test removes the file.
const char kCallsFile[] = "tmp/fake_web.calls";
const char kProtectedFile[] = "tmp/fake_web.protected";
const char kFailingFile[] = "tmp/fake_web.failing";
// listed reads no more lines than this, so a server named on the ninth line or later counts as not
// listed.
const int kMaxListed = 8;

// Lets a one-line method set its bool result and return its code in a single expression.
ec::EC answer(bool& out, bool value, ec::EC code) {
  out = value;
  return code;
}

// Whether `server` is one of the first lines of `path`; `missing` when the
// file does not exist.
bool listed(const char* path, const char* server, bool missing) {
  // Any failure to open the file falls back to missing, not only its absence.
  std::ifstream in(path);
  if (!in) return missing;
  // Each line must equal the server name exactly, so a trailing space or carriage return keeps it
  // from matching.
  std::string line;
  for (int i = 0; i < kMaxListed && std::getline(in, line); ++i)
    if (line == server) return true;
  return false;
}

}  // namespace

// Host i gets last address octet i % 250 + 1 and names built from i, so host 0 gets 1 and host 249
// gets 250. The 250 hosts give 250 distinct entries.
ec::EC IFakeWeb::enum_apache_virtual_host(ICommand* command, Hosts& out) {
  for (unsigned int i = 0; i < kApacheHosts; ++i) {
    const std::string n = std::to_string(i);
    out.push_back(fake_web::RpcApacheVirtualHost{
        new std::string("10.0.0." + std::to_string(i % 250 + 1)), new std::string("80"),
        new std::string("site" + n + ".example.com"), new std::string("/srv/www/site" + n)});
    // When the vector reaches kPerReply entries, the batch goes out as an intermediate reply. A
    // failed send ends the listing with that send's code.
    if (out.size() == kPerReply) {
      ec::EC sent = realize->ret_enum_apache_virtual_host(command, kOk, out);
      if (ec::failed(sent)) return sent;
    }
  }
  return kOk;
}

// nginx fails with out left empty, while tomcat succeeds with no hosts at all.
ec::EC IFakeWeb::enum_nginx_virtual_host(ICommand*, Hosts&) { return kEnumFailed; }
ec::EC IFakeWeb::enum_tomcat_virtual_host(ICommand*, Hosts&) { return kOk; }

ec::EC IFakeWeb::get_apache_version(ICommand*, std::string& out) {
  out = "v2.4 64-bit";
  return kOk;
}
ec::EC IFakeWeb::get_nginx_version(ICommand*, std::string&) { return kNginxNoVersion; }
// Success with nothing after the "v": what a manager answers while its
// stored version and architecture are still the placeholders.
ec::EC IFakeWeb::get_tomcat_version(ICommand*, std::string& out) {
  out = "v ";
  return kOk;
}

// apache counts as protected only when the protected file is absent. For example, with a file that
// lists just "nginx", apache gives false and nginx gives true, and the code is kOk either way.
ec::EC IFakeWeb::protection(const char* server, bool& out) {
  bool scripted = std::string(server) == "apache";
  return answer(out, listed(kProtectedFile, server, scripted), kOk);
}

ec::EC IFakeWeb::is_apache_filter_install(ICommand*, bool& out) {
  return protection("apache", out);
}
ec::EC IFakeWeb::is_nginx_filter_install(ICommand*, bool& out) { return protection("nginx", out); }
ec::EC IFakeWeb::is_tomcat_filter_install(ICommand*, bool& out) {
  return protection("tomcat", out);
}
ec::EC IFakeWeb::is_other_filter_install(ICommand*, bool& out) { return protection("other", out); }

ec::EC IFakeWeb::install_apache_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::install_nginx_module(ICommand*, bool& out) {
  return answer(out, false, kNginxInstall);
}
ec::EC IFakeWeb::install_tomcat_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::install_other_module(ICommand*, bool& out) { return answer(out, true, kOk); }
// The call is recorded before the failing file is read, so failed uninstalls appear in the calls
// file too. If the failing file lists "tomcat", only uninstall_tomcat_module returns false with
// kUninstallTomcat.
ec::EC IFakeWeb::uninstall(const char* server, ec::EC failed, bool& out) {
  const std::string method = std::string("uninstall_") + server + "_module";
  std::ofstream(kCallsFile, std::ios::app) << method << "\n";
  if (listed(kFailingFile, server, false)) return answer(out, false, failed);
  return answer(out, true, kOk);
}

ec::EC IFakeWeb::uninstall_apache_module(ICommand*, bool& out) {
  return uninstall("apache", kUninstallApache, out);
}
ec::EC IFakeWeb::uninstall_nginx_module(ICommand*, bool& out) {
  return uninstall("nginx", kUninstallNginx, out);
}
ec::EC IFakeWeb::uninstall_tomcat_module(ICommand*, bool& out) {
  return uninstall("tomcat", kUninstallTomcat, out);
}
ec::EC IFakeWeb::uninstall_other_module(ICommand*, bool& out) {
  return uninstall("other", kUninstallNginx, out);
}
ec::EC IFakeWeb::restart_apache_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_nginx_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_tomcat_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_other_server(ICommand*, bool& out) { return answer(out, true, kOk); }
// Always fails, whatever the other files say.
ec::EC IFakeWeb::reload_nginx_plugin(ICommand*, bool& out) {
  return answer(out, false, kNginxReload);
}

// Null or empty paths are skipped. Because map insert keeps an existing key, a repeated path keeps
// the type it was first given. Entries come back sorted by path.
void IFakeWeb::push(const Dirs& dirs) {
  for (const fake_web::RpcWebshellDir& dir : dirs)
    if (dir.path != nullptr && !dir.path->empty()) pending_.insert({*dir.path, dir.type});
}

// The set methods call this while holding mutex_, so lines from two set calls on one instance
// never interleave. If the file cannot be opened, the line is silently lost.
void IFakeWeb::note(const std::string& method, int mode, std::size_t count) {
  std::ofstream(kCallsFile, std::ios::app) << method << " " << mode << " " << count << "\n";
}

ec::EC IFakeWeb::set_sites_dir(ICommand*, const Dirs& dirs) {
  std::lock_guard<std::mutex> lock(mutex_);
  note("set_sites_dir", -1, dirs.size());
  // The new list replaces the stored one outright. pending_ is left holding the same list, so a
  // later set_sites_dir2 mode 1 adds to it.
  pending_.clear();
  push(dirs);
  stored_ = pending_;
  return kOk;
}

ec::EC IFakeWeb::set_sites_dir2(ICommand*, const Dirs& dirs, const unsigned int& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  note("set_sites_dir2", static_cast<int>(mode), dirs.size());
  // Mode 0 starts a list, mode 1 adds to it, and mode 2 adds its own dirs and then stores the
  // result. Any higher mode is only recorded. For example, mode 0 with {a}, then mode 1 with {b},
  // then mode 2 with {} stores {a, b}.
  if (mode == 0) pending_.clear();
  if (mode <= 2) push(dirs);
  if (mode == 2) {
    stored_ = pending_;
    pending_.clear();
  }
  return kOk;
}

// Paths go out in sorted order as new heap strings, batched like the virtual hosts. A failed
// intermediate send returns its code while the lock is still held.
ec::EC IFakeWeb::get_sites_dir(ICommand* command, Dirs& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& dir : stored_) {
    out.push_back(fake_web::RpcWebshellDir{new std::string(dir.first), dir.second});
    if (out.size() == kPerReply) {
      ec::EC sent = realize->ret_get_sites_dir(command, kOk, out);
      if (ec::failed(sent)) return sent;
    }
  }
  return kOk;
}

}  // namespace rpc
