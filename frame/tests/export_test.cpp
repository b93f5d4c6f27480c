// A plug-in exports its entry and nothing else, and the entry always hands
// out the same realization.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame/rpc.h"
#include "test_support/DynamicSymbols.h"
#include "test_support/test_paths.h"

namespace {

const char kPlugin[] = AGENT_LIB_DIR "/libtest_iface_linux.so";

// RTLD_NOW resolves every symbol at load, so a missing dependency fails here. The entry is found
// by its exported name, and comparing two calls shows it returns one shared realization.
TEST(ExportTest, EntryReturnsTheSameObjectEveryTime) {
  void* handle = ::dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, handle) << ::dlerror();
  typedef rpc::IIfaceRealize* (*Entry)();
  Entry entry = reinterpret_cast<Entry>(::dlsym(handle, "rpc_ireal_ITestIface"));
  ASSERT_NE(nullptr, entry) << ::dlerror();
  rpc::IIfaceRealize* first = entry();
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(first, entry());
  ::dlclose(handle);
}

TEST(ExportTest, OnlyTheEntryIsExported) {
  std::set<std::string> names = test_support::defined_dynamic_symbols(kPlugin);
  // An empty set means the listing itself failed, which would make the comparison below
  // meaningless.
  ASSERT_FALSE(names.empty()) << "nm found nothing in " << kPlugin;
  EXPECT_EQ(std::set<std::string>{"rpc_ireal_ITestIface"}, names);
}

TEST(ExportTest, EveryBuiltLibraryLoads) {
  DIR* dir = ::opendir(AGENT_LIB_DIR);
  ASSERT_NE(nullptr, dir);
  int libraries = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // Names under three characters are skipped first, because compare() with a start past the end
    // throws.
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
    ++libraries;
    std::string path = std::string(AGENT_LIB_DIR) + "/" + name;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, handle) << name << ": " << ::dlerror();
    if (handle != nullptr) ::dlclose(handle);
  }
  ::closedir(dir);
  // Keeps an empty or wrong directory from passing with nothing checked.
  EXPECT_GT(libraries, 0);
}

}  // namespace
