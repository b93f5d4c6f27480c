#include "console/CLogPrinter.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "host/objects/CLogStore.h"
#include "host/objects/host_objects.h"
#include "utility/CGbkConverter.h"

namespace console {

namespace {

// The files SQLite opens by name when they exist: the database and its
// rollback and write-ahead journals.
const char* const kDatabaseFiles[] = {"", "-journal", "-wal"};

COrderedJson text(const std::string& gbk) {
  return COrderedJson::from_string(utility::CGbkConverter::to_utf8(gbk));
}

// SQLite would block for ever opening a FIFO in place of the database or a
// journal, and read whatever a device gives. stat() follows symbolic links
// (a link to a regular file is fine) but opens nothing, so it cannot block.
// A file that cannot be examined is left to SQLite to report.
bool only_regular_files(const std::string& db_path, std::string& error) {
  for (const char* suffix : kDatabaseFiles) {
    std::string path = db_path + suffix;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) continue;
    error = path + ": not a regular file";
    return false;
  }
  return true;
}

}  // namespace

COrderedJson CLogPrinter::to_json(const SystemRadLog& log) {
  COrderedJson json = COrderedJson::object();
  json.add("source", text(log.source))
      .add("time_text", text(log.time_text))
      .add("reserved_3", COrderedJson::from_u64(log.reserved_3))
      .add("log_type", COrderedJson::from_i64(log.log_type))
      .add("reserved_5", COrderedJson::from_u64(log.reserved_5))
      .add("limit", COrderedJson::from_i64(log.limit))
      .add("value", COrderedJson::from_i64(log.value))
      .add("content", text(log.content))
      .add("report_time", COrderedJson::from_i64(static_cast<std::int64_t>(log.report_time)));
  return json;
}

bool CLogPrinter::print(const std::string& install_dir, std::size_t limit, std::ostream& out,
                        std::string& error) {
  std::string db_path = host::log_database_path(install_dir);
  std::vector<host::StoredLogRecord> records;
  if (!only_regular_files(db_path, error) ||
      !host::read_log_records(db_path, limit, records, &error)) {
    return false;
  }
  for (const host::StoredLogRecord& record : records) out << to_json(record.log).text() << "\n";
  out.flush();
  return true;
}

}  // namespace console
