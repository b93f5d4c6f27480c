#include "cloud_center/join.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cloud_center/CCenterClient.h"
#include "cloud_center/CRequestDocument.h"
#include "cloud_center/center_config.h"
#include "cloud_center/endpoints.h"
#include "cloud_center/machine_id.h"
#include "cloud_center/pc_info.h"
#include "cloud_center/request_body.h"
#include "utility/CUnixHelper.h"
#include "utility/open_regular.h"

using join_tool::get_pc_info;

namespace {

const int kFlowStarted = -10;
const int kNoCenter = -1;
const int kLoginTransport = -3;
const int kLoginNotJson = -4;
const int kBindTransport = -5;
const int kBindNotJson = -6;
const long kLoginKnown = 24;      // the center already had the session
const long kAlreadyJoined = 304;  // the center already had the machine
const std::size_t kIdentifierBuffer = 128;

const char kNoMachineId[] = "获取服务器机器码失败";
const char kNoCenterText[] = "获取云中心地址失败";
const char kLoginTransportText[] = "login_cloud_center curl_easy_perform error";
const char kBindTransportText[] = "bind_server curl_easy_perform";
const char kNotJsonText[] = "parse result error";

std::string config_file(const std::string& install_dir) { return install_dir + "/config.xml"; }

// The CA file for the center, read where the address is.
std::string ca_file_of(const std::string& install_dir) {
  return read_center_ca_file(config_file(install_dir));
}

// Sends with the tool's client; a failed certificate check under a
// configured CA file is told on standard error, beside the error line.
CCenterReply send(const std::string& center, const std::string& ca_file, const Endpoint& endpoint,
                  const std::string& body) {
  CCenterReply reply = CCenterClient(center, ca_file).post(endpoint, body);
  if (!ca_file.empty() && reply.outcome == CCenterReply::kTransportFailure)
    std::fprintf(stderr, "cloud_join: %s\n", reply.transport_reason.c_str());
  return reply;
}

// The host description and machine id, or false (with the message) when
// there is no id that is kept or no address to describe.
struct Machine {
  std::string mac, ip, os, version, package, pcname, id;
  unsigned int type = 0, os_type = 0;
};

bool describe(const std::string& install_dir, Machine& machine, std::string& message) {
  get_pc_info(install_dir, machine.mac, machine.ip, machine.os, machine.version, machine.package,
              machine.type, machine.os_type, machine.pcname);
  // An id that could not be stored would name a different machine at the
  // next run: registering it would leave a stray machine at the center.
  bool kept = get_machineId_impl(machine.id);
  if (!kept || machine.id.empty() || machine.ip.empty()) {
    message = kNoMachineId;
    return false;
  }
  return true;
}

void add_description(const Machine& machine, CRequestDocument& document) {
  document.set_int("groupId", -1);
  document.set("machineName", machine.pcname);
  document.set("newMachineId", machine.id);
  document.set("type", std::to_string(machine.type));
  document.set("mac", machine.mac);
  document.set("ip", machine.ip);
  document.set("operatingSystem", machine.os);
  document.set("osType", std::to_string(machine.os_type));
  document.set("softwareVersion", machine.version);
  document.set("packageNum", machine.package);
}

// How the tool reports each kind of failed request.
struct Failures {
  int transport_code;
  const char* transport_text;
  int not_json_code;
};
const Failures kLoginFailures = {kLoginTransport, kLoginTransportText, kLoginNotJson};
const Failures kBindFailures = {kBindTransport, kBindTransportText, kBindNotJson};

// Judges a reply: a failure sets the code and message of its kind (nothing
// for a request that was not sent); an answer sets the code to the center's
// errorcode, and to its errormeg as the message unless the code is 0 or
// `also_success`.
bool judge(const CCenterReply& reply, const Failures& failures, long also_success, int& code,
           std::string& message) {
  switch (reply.outcome) {
    case CCenterReply::kNotSent:
      return false;
    case CCenterReply::kTransportFailure:
      code = failures.transport_code;
      message = failures.transport_text;
      return false;
    case CCenterReply::kNotJson:
      code = failures.not_json_code;
      message = kNotJsonText;
      return false;
    case CCenterReply::kAnswered:
      break;
  }
  code = static_cast<int>(reply.errorcode);
  if (reply.errorcode == 0 || reply.errorcode == also_success) return true;
  message = reply.errormeg;
  return false;
}

// Outcome of a registration or binding: -5, -6, or the center's code with
// 0 and 304 as success.
bool judge_registration(const CCenterReply& reply, int& code, std::string& message) {
  return judge(reply, kBindFailures, kAlreadyJoined, code, message);
}

bool read_center(const std::string& install_dir, std::string& center, int& code,
                 std::string& message) {
  if (read_center_address(config_file(install_dir), center)) return true;
  code = kNoCenter;
  message = kNoCenterText;
  return false;
}

bool login_with(const std::string& center, const std::string& ca_file, const std::string& user,
                const std::string& password, std::string& token, int& code, std::string& message) {
  CCenterReply reply =
      send(center, ca_file, endpoint::kClientLogin, credentials_body(user, password));
  if (!judge(reply, kLoginFailures, kLoginKnown, code, message)) return false;
  token = reply.access_token;
  return true;
}

bool bind_with(const std::string& install_dir, const std::string& center,
               const std::string& ca_file, const std::string& token, int& code,
               std::string& message) {
  Machine machine;
  if (!describe(install_dir, machine, message)) return false;
  CRequestDocument document;
  document.set("token", token);
  add_description(machine, document);
  CCenterReply reply =
      send(center, ca_file, endpoint::kUploadRegisterMachine, plain_json_body(document));
  return judge_registration(reply, code, message);
}

bool logout_with(const std::string& center, const std::string& ca_file, const std::string& token) {
  CRequestDocument document;
  document.set("token", token);
  CCenterReply reply = send(center, ca_file, endpoint::kLoginOut, plain_json_body(document));
  return reply.outcome == CCenterReply::kAnswered &&
         (reply.errorcode == 0 || reply.errorcode == kLoginKnown);
}

// The CA file of the process's own install directory, for the operations
// that are given the center's address only.
std::string own_ca_file() { return ca_file_of(utility::CUnixHelper::get_zelmor_path()); }

}  // namespace

bool join_cloud_center_by_uid(const std::string& install_dir, const std::string& uuid, int& code,
                              std::string& message) {
  code = kFlowStarted;
  std::string center;
  if (!read_center(install_dir, center, code, message)) return false;
  Machine machine;
  if (!describe(install_dir, machine, message)) return false;
  CRequestDocument document;
  document.set("uuid", uuid);
  add_description(machine, document);
  CCenterReply reply = send(center, ca_file_of(install_dir), endpoint::kRegisterMachine,
                            encoded_json_body(document));
  return judge_registration(reply, code, message);
}

bool join_cloud_center(const std::string& install_dir, const std::string& user,
                       const std::string& password, int& code, std::string& message) {
  code = kFlowStarted;
  std::string center, token;
  if (!read_center(install_dir, center, code, message)) return false;
  const std::string ca_file = ca_file_of(install_dir);
  if (!login_with(center, ca_file, user, password, token, code, message)) return false;
  // A failed binding leaves the session open: no log-out is sent.
  if (!bind_with(install_dir, center, ca_file, token, code, message)) return false;
  logout_with(center, ca_file, token);
  return true;
}

bool login_cloud_center(const std::string& center, const std::string& user,
                        const std::string& password, std::string& token, int& code,
                        std::string& message) {
  return login_with(center, own_ca_file(), user, password, token, code, message);
}

bool bind_server(const std::string& install_dir, const std::string& center,
                 const std::string& token, int& code, std::string& message) {
  return bind_with(install_dir, center, ca_file_of(install_dir), token, code, message);
}

bool logout_cloud_center(const std::string& center, const std::string& token) {
  return logout_with(center, own_ca_file(), token);
}

std::string identifier_file(const std::string& install_dir) {
  return install_dir + "/config/other/cloud_center_uuid";
}

bool read_identifier(const std::string& path, std::string& uuid) {
  if (::access(path.c_str(), F_OK) != 0) return false;
  // Only a regular file: a FIFO in its place must not hang the tool.
  int fd = utility::open_regular(path);
  if (fd < 0) return false;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  char line[kIdentifierBuffer] = {};
  if (std::fgets(line, sizeof line, file) == nullptr) line[0] = '\0';
  std::fclose(file);
  uuid = line;
  if (!uuid.empty() && uuid.back() == '\n') uuid.pop_back();
  return true;
}
