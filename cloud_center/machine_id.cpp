#include "cloud_center/machine_id.h"

#include <ace/UUID.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <random>

#include "utility/CAtomicFile.h"
#include "utility/md5wrapper.h"
#include "utility/open_regular.h"

const char kMachineIdDir[] = "/etc/.markmid";
const char kMachineIdFile[] = "/etc/.markmid/markmid.conf";

namespace {

// A valid id file holds exactly this many bytes, nothing else.
const off_t kIdBytes = 32;
const mode_t kDirMode = 0755;
const mode_t kFileMode = 0644;

// A text unique to this host and moment: a time-based UUID, or the time
// when no UUID comes, followed by "_" and a random number.
std::string unique_seed() {
  std::string seed;
  ACE_Utils::UUID_Generator generator;
  generator.init();
  ACE_Utils::UUID uuid;
  generator.generate_UUID(uuid);
  if (const ACE_CString* text = uuid.to_string()) seed.assign(text->c_str(), text->length());
  if (seed.empty()) seed = std::to_string(static_cast<long long>(std::time(nullptr)));
  std::random_device random;
  return seed + "_" + std::to_string(random());
}

}  // namespace

bool read_machineId(std::string& id) {
  struct stat info;
  const int fd = utility::open_regular(kMachineIdFile, &info);
  if (fd < 0) return false;
  bool ok = false;
  if (info.st_size == kIdBytes) {
    char bytes[kIdBytes];
    ok = ::read(fd, bytes, sizeof bytes) == kIdBytes;
    if (ok) id.assign(bytes, sizeof bytes);
  }
  ::close(fd);
  return ok;
}

bool write_machineId(const std::string& id) {
  // An existing directory is the usual case; any other failure shows when
  // the file cannot be made in it.
  ::mkdir(kMachineIdDir, kDirMode);
  return utility::CAtomicFile::replace(kMachineIdFile, id, kFileMode,
                                       utility::CAtomicFile::ModeRule::kExact);
}

bool get_machineId_impl(std::string& id) {
  if (read_machineId(id) && !id.empty()) return true;
  id = utility::md5wrapper().getHashFromString(unique_seed());
  return write_machineId(id);
}
