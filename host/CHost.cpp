/*
 * Runs the host from framework registration to shutdown. run() registers the RPC service and the
 * host objects and opens the socket. serve_until_signal() loads the plug-ins, builds the status,
 * handler and server around them and blocks in wait_for_stop_signal(). Everything is then torn
 * down in reverse order. block_signals() makes the stop signals wait as pending so they can be
 * taken synchronously.
 */
#include "host/CHost.h"

#include <cstdio>
#include <string>

#include "frame/fwbase.h"
#include "host/CPluginLoader.h"
#include "host/CRequestHandler.h"
#include "host/CServer.h"
#include "host/CSocketFile.h"
#include "host/CStatus.h"
#include "host/objects/host_objects.h"
#include "host/report.h"
#include "platform/base/CRpcService.h"

namespace host {

namespace {

const char kRpcObjectName[] = "obj.fws.rpc";

// SIGTERM and SIGINT, the one set used both for blocking and for waiting.
sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

std::string join(const std::vector<std::string>& names) {
  std::string text;
  // Example: {"a", "b"} gives "a, b"; an empty vector gives an empty string.
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

CHost::CHost(const COptions& options) : options_(options) {}

void CHost::block_signals() {
  sigset_t signals = stop_signals();
  // Blocked signals stay pending instead of running a handler, which is what sigwaitinfo() needs
  // to collect them; ignoring SIGPIPE makes a write to a closed peer return an error instead.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int CHost::run() {
  // The host lists the registry's names, which only libbase_linux's own
  // registry offers.
  fwbase::CGlobalEnv* env =
      dynamic_cast<fwbase::CGlobalEnv*>(fwbase::IFWBase::instance()->global_env());
  if (env == nullptr) {
    report("the framework library's registry is not the one this host was built with");
    return 1;
  }
  rpc::CRpcService rpc_service;
  ec::EC code = env->register_object(kRpcObjectName, &rpc_service);
  if (ec::failed(code)) {
    report(std::string("cannot register ") + kRpcObjectName + ": code " + ec::to_text(code));
    return 1;
  }
  int status = 1;
  // The socket comes before the plug-ins, so that a second host refuses to
  // start without having started them; it goes last.
  CSocketFile socket(options_.socket_path());
  std::string error;
  code = register_host_objects(*env, options_.install_dir());
  if (ec::failed(code)) {
    report("cannot register the host objects: code " + ec::to_text(code));
  } else if (!socket.open(error)) {
    report(error);
  } else {
    status = serve_until_signal(socket.fd(), *rpc_service.factory(), *env);
  }
  // Reached on every path after registration, so a failed start-up also unregisters and removes
  // the socket; rpc_service is unregistered before it goes out of scope.
  unregister_host_objects(*env);
  env->unregister_object(kRpcObjectName);
  socket.remove();
  return status;
}

int CHost::serve_until_signal(int listen_fd, rpc::IRpcFactory& factory, fwbase::CGlobalEnv& env) {
  CPluginLoader plugins;
  std::vector<std::string> files = options_.plugins();
  if (files.empty()) files = CPluginLoader::discover(options_.plugin_dir());
  plugins.load(options_.plugin_dir(), files);

  CStatus status(plugins, env, factory, options_.install_dir(), options_.socket_path());
  CRequestHandler handler(plugins, factory, *fwbase::IFWBase::instance()->block_allocator(),
                          status);
  CServer server(handler, options_.threads());
  std::string error;
  if (!server.start(listen_fd, error)) {
    report(error);
    return 1;  // the loader releases and closes the plug-ins
  }
  std::vector<std::string> names = plugins.names();
  std::printf("agent_host: serving on %s with %zu plug-in(s)%s%s\n",
              options_.socket_path().c_str(), names.size(), names.empty() ? "" : ": ",
              join(names).c_str());
  std::fflush(stdout);

  int signal_number = wait_for_stop_signal();
  std::printf("agent_host: stopping on signal %d\n", signal_number);
  std::fflush(stdout);
  // The server stops first, so no worker is inside a plug-in while unload() releases it.
  server.stop();
  plugins.unload();
  return 0;
}

int CHost::wait_for_stop_signal() {
  sigset_t signals = stop_signals();
  for (;;) {
    // sigwaitinfo() returns -1 when interrupted; the loop retries until one of the two signals is
    // taken.
    int number = sigwaitinfo(&signals, nullptr);
    if (number > 0) return number;
  }
}

}  // namespace host
