// The stand-in plug-in's only export.
#include "tests/fake_web/CIfaceRealize_IFakeWeb.h"

RPC_EXPORT_REALIZE(IFakeWeb)
