#include "host/objects/CSettingsFile.h"

#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

#include "frame/fwbase.h"
#include "host/objects/file_io.h"

namespace host {
namespace {

const char kConfigElement[] = "config";
const char kConfigXPath[] = "//config";
const char kIndent[] = "  ";

pugi::xml_node find_config(pugi::xml_document& document) {
  return document.select_node(kConfigXPath).node();
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Changed within the last two seconds (by its modification or change time):
// file times are coarse, so a second change within the same tick could
// leave them as they are. Such a file is parsed again at every read until
// it has been left alone long enough for any later change to show.
bool recently_changed(const struct stat& status) {
  const std::time_t now = std::time(nullptr);
  return now - status.st_mtim.tv_sec <= 2 || now - status.st_ctim.tv_sec <= 2;
}

// The same file with the same content, as far as its status tells.
bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

}  // namespace

CSettingsFile::CSettingsFile(std::string path, std::string template_document)
    : path_(std::move(path)), template_document_(std::move(template_document)) {}

CSettingsFile::~CSettingsFile() = default;

CSettingsFile::Load CSettingsFile::load_locked(pugi::xml_document& document) {
  std::string content;
  std::string error;
  ReadResult read = read_small_file(path_, kMaxFileSize, content, error);
  if (read == ReadResult::kMissing) return Load::kNoFile;
  if (read == ReadResult::kFailed) {
    FW_LOG_FAILURE(this, ("读取配置文件失败: " + error).c_str());
    return Load::kFailed;
  }
  pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
  if (parsed.status == pugi::status_no_document_element) return Load::kNoFile;
  if (!parsed) {
    FW_LOG_FAILURE(this, ("配置文件格式错误: " + path_ + ": " + parsed.description()).c_str());
    return Load::kFailed;
  }
  return Load::kLoaded;
}

CSettingsFile::Load CSettingsFile::refresh_locked() {
  struct stat before;
  const bool present = ::stat(path_.c_str(), &before) == 0;
  if (present && cached_ && same_file_state(before, cached_stat_)) return Load::kLoaded;
  cached_.reset();
  std::unique_ptr<pugi::xml_document> document(new pugi::xml_document());
  Load load = load_locked(*document);
  if (load != Load::kLoaded) return load;
  cached_ = std::move(document);
  // A file that changed while it was read, or changed just before, is
  // parsed again next time: a zeroed status matches no file.
  struct stat after;
  const bool steady = present && !recently_changed(before) && ::stat(path_.c_str(), &after) == 0 &&
                      same_file_state(before, after);
  if (steady) {
    cached_stat_ = before;
  } else {
    cached_stat_ = {};
  }
  return Load::kLoaded;
}

CSettingsFile::Lookup CSettingsFile::read(const char* key, std::string& text) {
  text.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    Load load = refresh_locked();
    if (load == Load::kFailed) return Lookup::kFailed;
    if (load == Load::kNoFile) return Lookup::kAbsent;
    pugi::xml_node entry = find_config(*cached_).child(key);
    if (!entry) return Lookup::kAbsent;
    text = entry.text().get();
    return Lookup::kFound;
  } catch (const std::exception& e) {
    FW_LOG_FAILURE(this, ("读取配置项失败: " + path_ + ": " + e.what()).c_str());
    text.clear();
    return Lookup::kFailed;
  }
}

bool CSettingsFile::write(const char* key, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    FW_LOG_FAILURE(this, ("配置项含有NUL字符, 未保存: " + std::string(key)).c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  cached_.reset();  // the next read sees what this write leaves
  try {
    pugi::xml_document document;
    Load load = load_locked(document);
    if (load == Load::kFailed) return false;
    if (load == Load::kNoFile) document.load_string(template_document_.c_str());
    pugi::xml_node config = find_config(document);
    if (!config) {
      pugi::xml_node parent = document.document_element();
      config = (parent ? parent : document).append_child(kConfigElement);
    }
    pugi::xml_node entry = config.child(key);
    if (!entry) entry = config.append_child(key);
    entry.text().set(text.c_str());

    std::ostringstream out;
    document.save(out, kIndent, pugi::format_default, pugi::encoding_utf8);
    std::string error;
    if (!write_file_atomically(path_, out.str(), error)) {
      FW_LOG_FAILURE(this, ("保存配置文件失败: " + error).c_str());
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    FW_LOG_FAILURE(this, ("保存配置项失败: " + path_ + ": " + e.what()).c_str());
    return false;
  }
}

}  // namespace host
