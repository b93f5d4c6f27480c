// The built plug-in exports its entry and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "frame/rpc.h"
#include "test_support/DynamicSymbols.h"
#include "test_support/test_paths.h"

namespace {

const char kPlugin[] = AGENT_LIB_DIR "/libip_blacklist_linux.so";

TEST(PluginExportTest, OnlyTheEntryIsExportedAndItHandsOutOneRealization) {
  struct stat info;
  // Skips rather than fails when the plug-in has not been built.
  if (::stat(kPlugin, &info) != 0) GTEST_SKIP() << kPlugin << " is not built";
  EXPECT_EQ(std::set<std::string>{"rpc_ireal_IIpBlackListManager"},
            test_support::defined_dynamic_symbols(kPlugin));

  // RTLD_NODELETE keeps the library mapped after dlclose, so the realization obtained from it is
  // not unmapped at the end of the test.
  void* handle = ::dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(nullptr, handle) << ::dlerror();
  typedef rpc::IIfaceRealize* (*Entry)();
  Entry entry = reinterpret_cast<Entry>(::dlsym(handle, "rpc_ireal_IIpBlackListManager"));
  ASSERT_NE(nullptr, entry) << ::dlerror();
  rpc::IIfaceRealize* realize = entry();
  EXPECT_NE(nullptr, realize);
  // A second call must hand back the same object, so the entry serves a single realization.
  EXPECT_EQ(realize, entry());
  ::dlclose(handle);
}

}  // namespace
