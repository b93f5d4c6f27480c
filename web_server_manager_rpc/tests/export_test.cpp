// The built plug-in exports its RPC entry and the three plain functions,
// and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "frame/rpc.h"
#include "test_support/DynamicSymbols.h"
#include "test_support/test_paths.h"

namespace {

const char kPlugin[] = AGENT_LIB_DIR "/libweb_server_manager_linux.so";

TEST(WebPluginExportTest, ExportsTheEntryAndThePlainFunctionsOnly) {
  struct stat info;
  ASSERT_EQ(0, ::stat(kPlugin, &info)) << kPlugin << " is not built";
  // The set of defined dynamic symbols must equal these four names exactly, so any further export
  // fails the comparison.
  const std::set<std::string> exported{"get_ld", "install_hvl", "rpc_ireal_IWebServerManager",
                                       "uninstall_hvl"};
  EXPECT_EQ(exported, test_support::defined_dynamic_symbols(kPlugin));

  // RTLD_NODELETE keeps the library mapped after dlclose, so the realization the entry hands out
  // is not unmapped under the process.
  void* handle = ::dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(nullptr, handle) << ::dlerror();
  for (const std::string& name : exported)
    EXPECT_NE(nullptr, ::dlsym(handle, name.c_str())) << name << ": " << ::dlerror();
  typedef rpc::IIfaceRealize* (*Entry)();
  Entry entry = reinterpret_cast<Entry>(::dlsym(handle, "rpc_ireal_IWebServerManager"));
  ASSERT_NE(nullptr, entry);
  rpc::IIfaceRealize* first = entry();
  ASSERT_NE(nullptr, first);
  // A second call must give the same pointer: the entry returns one realization, not a new object
  // per call.
  EXPECT_EQ(first, entry());
  ::dlclose(handle);
}

}  // namespace
