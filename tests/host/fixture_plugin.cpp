// A plug-in made for the host tests: one realization without methods and
// one registrar. The build sets the interface name it publishes
// (FIXTURE_IFACE) and the code its realization's init returns
// (FIXTURE_INIT_CODE). Each release() appends a line to
// "tmp/<FIXTURE_MARKER>.released" so tests can see what was released.
// With FIXTURE_MACHINE_ID, the registrar registers a stand-in cloud-center
// object that gives that machine id, and unregisters it on release().
#include <cstdio>
#include <string>

#include "cloud_center/IObj_CloudCenter.h"
#include "frame/export.h"
#include "frame/fwbase.h"
#include "frame/rpc.h"
#include "tests/host/FakeCloudCenter.h"

namespace {

void note_release(const char* what) {
  std::FILE* marker = std::fopen("tmp/" FIXTURE_MARKER ".released", "a");
  if (marker == nullptr) return;
  std::fprintf(marker, "%s\n", what);
  std::fclose(marker);
}

class CFixtureRealize : public rpc::IIfaceRealize {
 public:
  ec::EC init(void*) override {
    att_.name = FIXTURE_IFACE;
    att_.id = "00000000-0000-4000-8000-000000000001";
    att_.description = "fixture";
    return FIXTURE_INIT_CODE;
  }
  void release() override { note_release("realization"); }
  const IAtt* iatt() const override { return &att_; }
  ec::EC fatts(ex_std::vector<const FAtt*>& out) const override {
    out.clear();
    return ec::kRpcOk;
  }
  ec::EC call_func(const fwbase::IDataBlock*, fwbase::IDataBlock*& reply, rpc::ICommand*) override {
    reply = nullptr;
    return ec::kRpcNoMethod;
  }

 private:
  IAtt att_;
};

#ifdef FIXTURE_MACHINE_ID
// Registers a stand-in cloud-center object answering FIXTURE_MACHINE_ID.
ec::EC register_fixture_objects() {
  CFakeCloudCenter center(true, FIXTURE_MACHINE_ID);
  return fwbase::IFWBase::instance()->global_env()->register_object(kObjCloudCenter, &center);
}
void unregister_fixture_objects() {
  fwbase::IFWBase::instance()->global_env()->unregister_object(kObjCloudCenter);
}
#else
ec::EC register_fixture_objects() { return ec::kFwOk; }
void unregister_fixture_objects() {}
#endif

class CFixtureRegistrar : public fwbase::IMM::IBase {
 public:
  ec::EC init(void*) override { return register_fixture_objects(); }
  void release() override {
    unregister_fixture_objects();
    note_release("registrar");
  }
};

}  // namespace

extern "C" AGENT_EXPORT rpc::IIfaceRealize* rpc_ireal_IFixture() {
  static CFixtureRealize realize;
  return &realize;
}

extern "C" AGENT_EXPORT fwbase::IMM::IBase* cloud_center_reg() {
  static CFixtureRegistrar registrar;
  return &registrar;
}
