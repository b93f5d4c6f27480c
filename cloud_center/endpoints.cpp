/*
 * Defines each center path with its connect timeout in seconds and its flag for forcing IPv4 and
 * disabling signals.
 */
#include "cloud_center/endpoints.h"

namespace endpoint {

const Endpoint kClientLogin = {"/client/login", 20, true};
const Endpoint kRegisterMachine = {"/server/server_register_machine", 20, true};
const Endpoint kUploadRegisterMachine = {"/client/upload_register_machine", 20, true};
// Log-out is the only endpoint with the flag off.
const Endpoint kLoginOut = {"/client/login_out", 10, false};

const Endpoint kServerLogin = {"/server/server_login", 10, true};
const Endpoint kToken = {"/server/token", 10, true};
const Endpoint kValidateToken = {"/server/validate_token", 10, true};
const Endpoint kKernelLog = {"/server/kernel_log", 10, true};
const Endpoint kWebLog = {"/server/web_log", 10, true};
const Endpoint kLoginLog = {"/server/login_log", 10, true};
const Endpoint kMonitorLog = {"/server/monitor_log", 10, true};
const Endpoint kScoreInsert = {"/server/smachineins_insert", 10, true};
// Binding uses 20 s, like the join tool's registrations, while the object's other calls use 10 s.
const Endpoint kUserMachineBind = {"/server/usermachine_bind", 20, true};
const Endpoint kSendWebsite = {"/server/send_website", 10, true};
const Endpoint kFileUpload = {"/server/swfupload", 10, true};

}  // namespace endpoint
