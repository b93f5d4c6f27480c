// The host's status: the registry's listing of names, the loader's record of
// every plug-in it tried, and the JSON object built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cloud_center/IObj_CloudCenter.h"
#include "tests/host/FakeCloudCenter.h"
#include "host/CElfSymbols.h"
#include "host/CPluginLoader.h"
#include "host/CStatus.h"
#include "platform/base/CGlobalEnv.h"
#include "platform/base/CRpcService.h"
#include "test_support/TempDir.h"
#include "test_support/test_paths.h"

namespace {

// A throwaway registered object.
class CPlainObject : public fwbase::IGlobalEnv::IObject {
 public:
  int version() const override { return 1; }
  IObject* clone() const override { return new CPlainObject; }
  void release() override { delete this; }
};

// Builds a config.xml with a single cloud_center variable whose value is `center`, inserted as
// given.
std::string config_xml(const std::string& center) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n  <var name=\"cloud_center\" "
         "value=\"" +
         center + "\"/>\n</Data>\n";
}

// Each step makes one change and checks the whole listing afterwards: registering "obj.fws.rpc"
// twice leaves one entry, the empty name is kept and sorts first, and removing an absent name
// changes nothing.
TEST(RegistryListingTest, NamesFollowRegistrationsSorted) {
  fwbase::CGlobalEnv env;
  CPlainObject object;
  EXPECT_TRUE(env.names().empty());
  struct Step {
    bool add;
    const char* name;
    std::vector<std::string> after;
  };
  const Step steps[] = {
      {true, "obj.m.log.out", {"obj.m.log.out"}},
      {true, "obj.fws.rpc", {"obj.fws.rpc", "obj.m.log.out"}},
      {true, "obj.fws.rpc", {"obj.fws.rpc", "obj.m.log.out"}},  // replaced, listed once
      {true, "", {"", "obj.fws.rpc", "obj.m.log.out"}},
      {false, "obj.m.log.out", {"", "obj.fws.rpc"}},
      {false, "obj.m.absent", {"", "obj.fws.rpc"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.add ? "add " : "remove ") + step.name);
    if (step.add) {
      // Registering a name that is already present also returns kFwOk.
      EXPECT_EQ(env.register_object(step.name, &object), ec::kFwOk);
    } else {
      env.unregister_object(step.name);
    }
    EXPECT_EQ(env.names(), step.after);
  }
}

// Three writers each add and remove their own name while this thread keeps listing; every listing
// must be sorted, hold obj.kept, and have at most four names (obj.kept plus the three writers).
TEST(RegistryListingTest, ListingWhileOthersRegisterSeesWholeStates) {
  fwbase::CGlobalEnv env;
  CPlainObject object;
  ASSERT_EQ(env.register_object("obj.kept", &object), ec::kFwOk);
  std::atomic<bool> stop(false);
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    // Captures by reference; the threads are joined before env and object go out of scope.
    writers.emplace_back([&env, &object, &stop, w] {
      const std::string name = "obj.writer." + std::to_string(w);
      // Each pass unregisters what it registered before stop is checked again, so once all are
      // joined only obj.kept is left.
      while (!stop.load()) {
        env.register_object(name.c_str(), &object);
        env.unregister_object(name.c_str());
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> names = env.names();
    ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));
    ASSERT_NE(std::find(names.begin(), names.end(), "obj.kept"), names.end());
    ASSERT_LE(names.size(), 4u);
  }
  stop = true;
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(env.names(), std::vector<std::string>{"obj.kept"});
}

class StatusTest : public ::testing::Test {
 protected:
  // The install directory gets a tmp subdirectory before any status is built.
  StatusTest() : dir_(true), factory_(*service_.factory()) { dir_.make_dirs("tmp"); }

  // The entries of a built fixture, in the order its symbol table lists
  // them (which is the order the host starts them in), each with `code`.
  static std::string entries_of(const std::string& file, const std::string& code) {
    std::vector<std::string> symbols;
    std::string error;
    // Reads the fixture through the same ELF reader the host uses, so the expected order follows
    // the file's own symbol table.
    EXPECT_TRUE(host::CElfSymbols::read(std::string(AGENT_LIB_DIR) + "/" + file, symbols, error))
        << error;
    std::string json;
    for (const std::string& symbol : symbols) {
      // Keeps names starting with the 10 characters "rpc_ireal_" and cloud_center_reg; every other
      // symbol is skipped.
      if (symbol.compare(0, 10, "rpc_ireal_") != 0 && symbol != "cloud_center_reg") continue;
      // cloud_center_reg is always expected with init 0x84010000, every other entry with `code`;
      // entries are joined by commas.
      json += (json.empty() ? "" : ",") + std::string("{\"entry\":\"") + symbol + "\",\"init\":\"" +
              (symbol == "cloud_center_reg" ? "0x84010000" : code) + "\"}";
    }
    return "[" + json + "]";
  }

  test_support::TempDir dir_;
  rpc::CRpcService service_;
  rpc::IRpcFactory& factory_;
  fwbase::CGlobalEnv env_;
};

// Plug-ins can be loaded once per process (the host keeps their code
// mapped), so this one test covers every kind of attempt.
TEST_F(StatusTest, DescribesEveryPluginTriedTheObjectsAndTheCloudCenter) {
  // The test interface's init looks up the RPC factory in the process's
  // registry.
  fwbase::IGlobalEnv* process_env = fwbase::IFWBase::instance()->global_env();
  // Goes into the process-wide registry, not env_, because the plug-in's init looks there; it is
  // taken out again at the end.
  ASSERT_EQ(process_env->register_object("obj.fws.rpc", &service_), ec::kFwOk);
  host::CPluginLoader loader;
  // Five attempts: a working plug-in, one whose init fails, another working one, one publishing an
  // interface already taken, and the first file again; the expected JSON records each in this
  // order, refused ones included.
  loader.load(AGENT_LIB_DIR,
              {"libtest_iface_linux.so", "libbroken_test_linux.so", "libempty_test_linux.so",
               "libdup_test_linux.so", "libtest_iface_linux.so"});
  CPlainObject object;
  ASSERT_EQ(env_.register_object("obj.m.log.out", &object), ec::kFwOk);
  // GBK machine id: "机器" then ASCII.
  CFakeCloudCenter center(true, "\xBB\xFA\xC6\xF7-01");
  ASSERT_EQ(env_.register_object(kObjCloudCenter, &center), ec::kFwOk);
  // An install directory whose name needs escaping, and a socket path in
  // GBK (not UTF-8).
  const std::string install = dir_.file("in\"st\\all");
  dir_.write("in\"st\\all/config.xml", config_xml("center.example.com:8443"));
  host::CStatus status(loader, env_, factory_, install, "/run/\xD6\xD0\t.sock");

  // The directory name's quote and backslash are escaped in JSON: in"st\all appears as
  // in\"st\\all.
  std::string json_install = dir_.path() + "/in\\\"st\\\\all";
  // The objects list comes from env_ alone and is sorted, so obj.fws.rpc, held in the process
  // registry, is absent; the socket's tab is written as \t.
  const std::string expected =
      "{\"install_dir\":\"" + json_install +
      "\",\"socket\":\"/run/中\\t.sock\","
      "\"plugins\":["
      "{\"file\":\"libtest_iface_linux.so\",\"loaded\":true,\"entries\":" +
      entries_of("libtest_iface_linux.so", "0x98FF0000") +
      ",\"interfaces\":[\"ITestIface\"]},"
      "{\"file\":\"libbroken_test_linux.so\",\"loaded\":false,"
      "\"error\":\"init of rpc_ireal_IFixture failed with code 0x04FF0001\"},"
      "{\"file\":\"libempty_test_linux.so\",\"loaded\":true,\"entries\":" +
      entries_of("libempty_test_linux.so", "0x84FF0000") +
      ",\"interfaces\":[\"IEmptyTest\"]},"
      "{\"file\":\"libdup_test_linux.so\",\"loaded\":false,"
      "\"error\":\"interface ITestIface is already published by libtest_iface_linux.so\"},"
      "{\"file\":\"libtest_iface_linux.so\",\"loaded\":false,"
      "\"error\":\"this library is already loaded\"}],"
      "\"objects\":[\"obj.m.cloud.center\",\"obj.m.log.out\"],"
      "\"cloud_center\":{\"machine_id\":\"机器-01\",\"center\":\"center.example.com:8443\"}}";
  EXPECT_EQ(status.json(), expected);

  // The reply of the host's interface carries the same text as its one result.
  rpc::IReply* reply = factory_.create_reply(nullptr, ec::kRpcOk);
  ASSERT_NE(reply, nullptr);
  // fill must put the same JSON text in the reply as its single string result.
  ASSERT_EQ(status.fill(*reply), ec::kRpcOk);
  rpc::IParams* results = reply->results();
  ASSERT_TRUE(results != nullptr && results->count() == 1 && results->at(0) != nullptr);
  ASSERT_EQ(results->at(0)->type(), rpc::kTypeString);
  EXPECT_EQ(*static_cast<std::string*>(results->at(0)->value()), expected);
  // The reply is released and the loader unloaded before the rpc service leaves the process
  // registry.
  reply->release();
  loader.unload();
  process_env->unregister_object("obj.fws.rpc");
}

// Without a registered cloud-center object the cloud_center member is left out; with one,
// machine_id comes from the object and center from config.xml, each empty when its source lacks
// it.
TEST_F(StatusTest, CloudCenterMemberFollowsItsObjectAndTheConfig) {
  host::CPluginLoader none;
  struct Case {
    const char* what;
    bool registered;
    bool has_id;
    const char* config;  // null: no config.xml
    std::string tail;    // what follows the objects
  };
  const Case cases[] = {
      {"no object", false, false, "a.example", "]}"},
      {"configured", true, true, "a.example:443",
       R"(],"cloud_center":{"machine_id":"M-1","center":"a.example:443"}})"},
      {"center empty", true, true, "", R"(],"cloud_center":{"machine_id":"M-1","center":""}})"},
      {"no config file", true, true, nullptr,
       R"(],"cloud_center":{"machine_id":"M-1","center":""}})"},
      {"no machine id", true, false, "b.example",
       R"(],"cloud_center":{"machine_id":"","center":"b.example"}})"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    test_support::TempDir install;
    if (row.config != nullptr) install.write("config.xml", config_xml(row.config));
    fwbase::CGlobalEnv env;
    CFakeCloudCenter center(row.has_id, "M-1");
    if (row.registered) {
      ASSERT_EQ(env.register_object(kObjCloudCenter, &center), ec::kFwOk);
    }
    // An empty loader and the socket "s" keep everything but the objects and cloud_center fixed
    // across rows.
    host::CStatus status(none, env, factory_, install.path(), "s");
    // Only a registered center appears among the objects.
    const std::string objects = row.registered ? "\"obj.m.cloud.center\"" : "";
    EXPECT_EQ(status.json(), "{\"install_dir\":\"" + install.path() +
                                 "\",\"socket\":\"s\",\"plugins\":[],\"objects\":[" + objects +
                                 row.tail);
  }
}

}  // namespace
