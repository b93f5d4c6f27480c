// The resource monitoring plug-in's RPC side: implementation, realization,
// records and the collector switches it keeps in step.
#ifndef SYSTEM_RAD_RPC_SYSTEM_RAD_RPC_H_
#define SYSTEM_RAD_RPC_SYSTEM_RAD_RPC_H_

#include "system_rad_rpc/CIfaceRealize_ISystemResourcesAnomalyDetection.h"
#include "system_rad_rpc/ISystemResourcesAnomalyDetection.h"
#include "system_rad_rpc/RadRecords.h"
#include "system_rad_rpc/ReserveSwitches.h"

#endif  // SYSTEM_RAD_RPC_SYSTEM_RAD_RPC_H_
