/*
 * Builds the host's status as one compact JSON text by plain string building: small helpers quote
 * UTF-8 text, join pieces into arrays or objects and form "key":value members, and the CStatus
 * methods fill them from the plug-in loader's attempts, the names registered in the environment
 * and, when present, the cloud-center object and the install directory's config file. fill() wraps
 * that text as the single string result of a reply. Local paths and messages pass through
 * utf8_of_local, while interface names and the machine id are always converted from GBK.
 */
#include "host/CStatus.h"

#include <cstdio>
#include <vector>

#include "cloud_center/IObj_CloudCenter.h"
#include "cloud_center/center_config.h"
#include "utility/CGbkConverter.h"
#include "utility/json_string.h"

namespace host {

namespace {

const char kConfigFile[] = "config.xml";

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool valid_utf8(const std::string& text) {
  // One encoded character per pass: i always moves to the lead byte of the next one, or the
  // function returns.
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    unsigned long point = 0, least = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // least rejects overlong forms: for example, C3 A9 gives point (0x03 << 6) | 0x29 = 0xE9,
      // which is at least 0x80 and is kept, while C0 80 gives 0 and is refused.
      extra = 1, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, point = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The remaining length counts the lead byte, so it must exceed extra. With size 5, i 4 and
    // extra 1, 1 <= 1 refuses the text before reading past its end.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      // Every following byte must have the form 10xxxxxx; a new lead byte in its place ends the
      // check as invalid.
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Leads F5 to F7 pass the mask above, but decode above 0x10FFFF and fail here: F4 90 80 80
    // gives 0x110000.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Paths and the host's own messages: kept when they are UTF-8 already,
// otherwise read as the agent's GBK.
std::string utf8_of_local(const std::string& text) {
  // Text that passes the check, ASCII included, is returned byte for byte and is never converted.
  return valid_utf8(text) ? text : utility::CGbkConverter::to_utf8(text);
}

// A JSON string of UTF-8 `text`.
std::string quoted(const std::string& text) {
  std::string out;
  utility::append_json_string(text, out);
  return out;
}

// "[a,b]" and "{a,b}" around elements or "\"key\":value" members.
std::string joined(char open, const std::vector<std::string>& items, char close) {
  std::string out(1, open);
  // A comma goes before every item but the first, so an empty list gives just the two brackets,
  // such as "[]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + items[i];
  return out + close;
}

// Only the key is quoted; value is inserted as it is and must already be JSON.
std::string member(const char* key, const std::string& value) { return quoted(key) + ":" + value; }

std::string plugin_json(const CPluginLoader::Attempt& attempt) {
  std::vector<std::string> members = {member("file", quoted(utf8_of_local(attempt.file))),
                                      member("loaded", attempt.loaded ? "true" : "false")};
  // A failed attempt has only file, loaded and error; it has no entries or interfaces members.
  if (!attempt.loaded) {
    members.push_back(member("error", quoted(utf8_of_local(attempt.error))));
    return joined('{', members, '}');
  }
  std::vector<std::string> entries;
  for (const CPlugin::Entry& entry : attempt.entries) {
    entries.push_back(joined('{',
                             {member("entry", quoted(utf8_of_local(entry.name))),
                              member("init", quoted(ec::to_text(entry.init)))},
                             '}'));
  }
  std::vector<std::string> interfaces;
  for (const std::string& name : attempt.interfaces) {
    // Unlike paths, these names are converted from GBK without the UTF-8 check.
    interfaces.push_back(quoted(utility::CGbkConverter::to_utf8(name)));
  }
  members.push_back(member("entries", joined('[', entries, ']')));
  members.push_back(member("interfaces", joined('[', interfaces, ']')));
  return joined('{', members, '}');
}

}  // namespace

CStatus::CStatus(const CPluginLoader& plugins, fwbase::CGlobalEnv& env, rpc::IRpcFactory& factory,
                 const std::string& install_dir, const std::string& socket_path)
    : plugins_(plugins),
      env_(env),
      factory_(factory),
      install_dir_(install_dir),
      socket_path_(socket_path) {}

std::string CStatus::json() const {
  std::vector<std::string> members = {
      member("install_dir", quoted(utf8_of_local(install_dir_))),
      member("socket", quoted(utf8_of_local(socket_path_))),
      member("plugins", plugins_json()),
      member("objects", objects_json()),
  };
  // An empty result means the cloud-center object is absent, and the member is then left out. A
  // present one is never empty, because joined always adds braces.
  std::string cloud_center = cloud_center_json();
  if (!cloud_center.empty()) members.push_back(member("cloud_center", cloud_center));
  return joined('{', members, '}');
}

ec::EC CStatus::fill(rpc::IReply& reply) const {
  const std::string text = json();
  rpc::IParams* value = factory_.create_value(rpc::kTypeString, &text, rpc::kCopy);
  if (value == nullptr) return ec::kRpcCreateValue;
  rpc::IParams* results = reply.results();
  // A value that was not appended is released here, and the call reports the same code as a failed
  // create.
  if (results == nullptr || !results->append(value)) {
    value->release();
    return ec::kRpcCreateValue;
  }
  return ec::kRpcOk;
}

std::string CStatus::plugins_json() const {
  std::vector<std::string> plugins;
  for (const CPluginLoader::Attempt& attempt : plugins_.attempts()) {
    plugins.push_back(plugin_json(attempt));
  }
  return joined('[', plugins, ']');
}

std::string CStatus::objects_json() const {
  std::vector<std::string> names;
  for (const std::string& name : env_.names()) names.push_back(quoted(utf8_of_local(name)));
  return joined('[', names, ']');
}

std::string CStatus::cloud_center_json() const {
  IObj_CloudCenter* center_object = nullptr;
  // A failed query and a null object both count as not registered.
  if (ec::failed(env_.query(kObjCloudCenter, center_object)) || center_object == nullptr) {
    return std::string();
  }
  std::string machine_id;
  // A failed get clears any partial text, so "machine_id" is then "".
  if (!center_object->get_machineId(machine_id)) machine_id.clear();
  center_object->release();
  std::string center;
  std::string config = install_dir_;
  // For example, "/opt/agent" becomes "/opt/agent/config.xml". An empty install directory gives
  // just "config.xml", relative to the working directory.
  if (!config.empty() && config.back() != '/') config += '/';
  // A failed read clears center, so "center" is reported as "".
  if (!read_center_address(config + kConfigFile, center)) center.clear();
  return joined('{',
                {member("machine_id", quoted(utility::CGbkConverter::to_utf8(machine_id))),
                 member("center", quoted(utf8_of_local(center)))},
                '}');
}

}  // namespace host
