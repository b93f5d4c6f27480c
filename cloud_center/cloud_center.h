// The cloud-center subsystem: machine identity, the exchange with the
// cloud center and the cloud-center object.
#ifndef CLOUD_CENTER_CLOUD_CENTER_H_
#define CLOUD_CENTER_CLOUD_CENTER_H_

#include "cloud_center/CCenterClient.h"
#include "cloud_center/CCenterReply.h"
#include "cloud_center/CRequestDocument.h"
#include "cloud_center/IObj_CloudCenter.h"
#include "cloud_center/center_config.h"
#include "cloud_center/endpoints.h"
#include "cloud_center/ip_range.h"
#include "cloud_center/machine_id.h"
#include "cloud_center/network.h"
#include "cloud_center/pc_info.h"
#include "cloud_center/request_body.h"

#endif  // CLOUD_CENTER_CLOUD_CENTER_H_
