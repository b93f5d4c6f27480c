#include "tests/fake_web/IFakeWeb.h"

#include <fstream>

#include "tests/fake_web/CIfaceRealize_IFakeWeb.h"

namespace rpc {

namespace {

const ec::EC kOk = 0x98200000;
const ec::EC kEnumFailed = 0x18200003;
const ec::EC kNginxNoVersion = 0x1820000D;
const ec::EC kNginxReload = 0x18200010;
const ec::EC kNginxInstall = 0x18200011;
const char kCallsFile[] = "tmp/fake_web.calls";

ec::EC answer(bool& out, bool value, ec::EC code) {
  out = value;
  return code;
}

}  // namespace

ec::EC IFakeWeb::enum_apache_virtual_host(ICommand* command, Hosts& out) {
  for (unsigned int i = 0; i < kApacheHosts; ++i) {
    const std::string n = std::to_string(i);
    out.push_back(fake_web::RpcApacheVirtualHost{
        new std::string("10.0.0." + std::to_string(i % 250 + 1)), new std::string("80"),
        new std::string("site" + n + ".example.com"), new std::string("/srv/www/site" + n)});
    if (out.size() == kPerReply) {
      ec::EC sent = realize->ret_enum_apache_virtual_host(command, kOk, out);
      if (ec::failed(sent)) return sent;
    }
  }
  return kOk;
}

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

ec::EC IFakeWeb::is_apache_filter_install(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::is_nginx_filter_install(ICommand*, bool& out) { return answer(out, false, kOk); }
ec::EC IFakeWeb::is_tomcat_filter_install(ICommand*, bool& out) { return answer(out, false, kOk); }
ec::EC IFakeWeb::is_other_filter_install(ICommand*, bool& out) { return answer(out, false, kOk); }

ec::EC IFakeWeb::install_apache_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::install_nginx_module(ICommand*, bool& out) {
  return answer(out, false, kNginxInstall);
}
ec::EC IFakeWeb::install_tomcat_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::install_other_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::uninstall_apache_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::uninstall_nginx_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::uninstall_tomcat_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::uninstall_other_module(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_apache_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_nginx_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_tomcat_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::restart_other_server(ICommand*, bool& out) { return answer(out, true, kOk); }
ec::EC IFakeWeb::reload_nginx_plugin(ICommand*, bool& out) {
  return answer(out, false, kNginxReload);
}

void IFakeWeb::push(const Dirs& dirs) {
  for (const fake_web::RpcWebshellDir& dir : dirs)
    if (dir.path != nullptr && !dir.path->empty()) pending_.insert({*dir.path, dir.type});
}

void IFakeWeb::note(const std::string& method, int mode, std::size_t count) {
  std::ofstream(kCallsFile, std::ios::app) << method << " " << mode << " " << count << "\n";
}

ec::EC IFakeWeb::set_sites_dir(ICommand*, const Dirs& dirs) {
  std::lock_guard<std::mutex> lock(mutex_);
  note("set_sites_dir", -1, dirs.size());
  pending_.clear();
  push(dirs);
  stored_ = pending_;
  return kOk;
}

ec::EC IFakeWeb::set_sites_dir2(ICommand*, const Dirs& dirs, const unsigned int& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  note("set_sites_dir2", static_cast<int>(mode), dirs.size());
  if (mode == 0) pending_.clear();
  if (mode <= 2) push(dirs);
  if (mode == 2) {
    stored_ = pending_;
    pending_.clear();
  }
  return kOk;
}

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
