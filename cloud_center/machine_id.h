// The machine id: 32 characters kept in /etc/.markmid/markmid.conf, created
// once per host and presented to the cloud center (newMachineId) and to the
// monitoring data service. The join tool and the cloud-center plug-in read
// the same file, so both always present the same id.
//
// No function here locks, logs or throws; failures show in the results.
#ifndef CLOUD_CENTER_MACHINE_ID_H_
#define CLOUD_CENTER_MACHINE_ID_H_

#include <string>

// "/etc/.markmid" and "/etc/.markmid/markmid.conf".
extern const char kMachineIdDir[];
extern const char kMachineIdFile[];

// True and `id` set when the id file exists, opens and is exactly 32 bytes
// long (whatever its characters); otherwise false and `id` unchanged.
bool read_machineId(std::string& id);

// Creates /etc/.markmid (mode 0755) when missing and stores `id` as the
// whole file: written to a temporary file in that directory, then renamed
// into place, so a failure never leaves an empty or short id file. True
// only when every byte was written, the file closed without error and the
// rename succeeded.
bool write_machineId(const std::string& id);

// The persisted id, or a new one (lower-case hexadecimal MD5 of a unique
// seed) persisted now. True when an id was read or a new one was written;
// false when the new id could not be written (`id` then still holds it).
bool get_machineId_impl(std::string& id);

#endif  // CLOUD_CENTER_MACHINE_ID_H_
