// The plug-in's only export.
#include "system_rad_rpc/CIfaceRealize_ISystemResourcesAnomalyDetection.h"

RPC_EXPORT_REALIZE(ISystemResourcesAnomalyDetection)
