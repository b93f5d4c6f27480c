// Every path of the cloud center that the agent calls, with its transport
// settings. The success codes are judged by the callers.
#ifndef CLOUD_CENTER_ENDPOINTS_H_
#define CLOUD_CENTER_ENDPOINTS_H_

struct Endpoint {
  const char* path;
  long connect_timeout;  // seconds
  bool ipv4_nosignal;    // CURLOPT_IPRESOLVE v4 and CURLOPT_NOSIGNAL 1
};

namespace endpoint {
// The join tool's.
extern const Endpoint kClientLogin;            // "/client/login", 20 s
extern const Endpoint kRegisterMachine;        // "/server/server_register_machine", 20 s
extern const Endpoint kUploadRegisterMachine;  // "/client/upload_register_machine", 20 s
extern const Endpoint kLoginOut;               // "/client/login_out", 10 s, neither setting
// The cloud-center object's.
extern const Endpoint kServerLogin;      // "/server/server_login"
extern const Endpoint kToken;            // "/server/token"
extern const Endpoint kValidateToken;    // "/server/validate_token"
extern const Endpoint kKernelLog;        // "/server/kernel_log"
extern const Endpoint kWebLog;           // "/server/web_log"
extern const Endpoint kLoginLog;         // "/server/login_log"
extern const Endpoint kMonitorLog;       // "/server/monitor_log"
extern const Endpoint kScoreInsert;      // "/server/smachineins_insert"
extern const Endpoint kUserMachineBind;  // "/server/usermachine_bind", 20 s
extern const Endpoint kSendWebsite;      // "/server/send_website"
extern const Endpoint kFileUpload;       // "/server/swfupload"
}  // namespace endpoint

#endif  // CLOUD_CENTER_ENDPOINTS_H_
