/*
 * Backs the plain exports: the hook pair reads the stored Apache directory from the settings file
 * and passes it to the PHP security module calls, and new_ld_text lists the Apache virtual hosts
 * through the manager and flattens their server names into one comma-terminated heap text.
 */
#include "web_server_manager_rpc/PlainExports.h"

#include <cstring>
#include <new>

#include "utility/CXmlEx.h"
#include "web_server_manager_impl/CApacheManager.h"

namespace rpc {

namespace {

const char kSettingsFile[] = "./config/other/zelmor_config_other.xml";
const char kApachePathXPath[] = "//config/apache_path";

std::string stored_apache_dir() {
  std::string dir;
  utility::CXmlEx::read_xml_node(kSettingsFile, kApachePathXPath, dir);
  return dir;
}

}  // namespace

void install_hvl_hook() { install_apache_php_secmod(stored_apache_dir()); }

void uninstall_hvl_hook() { uninstall_apache_php_secmod(stored_apache_dir()); }

// With no colon, find gives npos and substr keeps the whole name; "a:b:c" gives "a".
std::string host_remove_port(const std::string& name) { return name.substr(0, name.find(':')); }

std::string server_names_text(const std::vector<ApacheVirtualHost>& hosts) {
  std::string text;
  for (const ApacheVirtualHost& host : hosts) {
    text += host_remove_port(host.server_name);
    text += ',';
  }
  return text;
}

char* new_ld_text() {
  std::vector<ApacheVirtualHost> hosts;
  if (CApacheManager::instance().enum_apache_vhost_infos(hosts) != 0) return nullptr;
  std::string text = server_names_text(hosts);
  if (text.empty()) return nullptr;
  // The nothrow form turns a failed allocation into a null return instead of an exception leaving
  // through the C export; the +1 copies the terminator too.
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace rpc
