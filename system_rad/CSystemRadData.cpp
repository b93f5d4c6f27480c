/*
 * Keeps resource samples on one SQLite connection guarded by a reader-writer lock. A Table
 * specialization per row type supplies the table name, the column SQL, and how a row is bound to
 * an insert or read back, so each templated insert, delete and query helper serves all five tables
 * with one body. init opens the file and creates missing tables, and must come before any other
 * call. Batched inserts and retention deletes go through in_transaction, single inserts through
 * insert_row, and queries take the lock shared.
 */
#include "system_rad/CSystemRadData.h"

#include <ace/Guard_T.h>
#include <sys/stat.h>

#include <cstdlib>

#include "frame/fwbase.h"
#include "utility/CStr.h"

namespace {

const char kDir[] = "./config/system_resource_anomaly_detect/";
const char kFile[] = "system_resource_anomaly_detect.db";

using Cpu = CSystemRadData::SystemRadDataCpu;
using Mem = CSystemRadData::SystemRadDataMem;
using Net = CSystemRadData::SystemRadDataNet;
using Disk = CSystemRadData::SystemRadDataDisk;
using Swap = CSystemRadData::SystemRadDataSwap;

// Per table: its name, the column part of its create statement and of its
// insert, how a row is bound and how one is read back.
template <class Row>
struct Table;

template <>
struct Table<Cpu> {
  static constexpr const char* kName = "cpu_date";
  static constexpr const char* kCreate =
      " (id integer primary key autoincrement,usage integer,timestamp text);";
  static constexpr const char* kInsert = "(usage,timestamp) values (?,?);";
  static void bind(CppSQLite3Statement& st, const Cpu& row) {
    st.bind(1, row.usage);
    st.bind(2, row.timestamp.c_str());
  }
  // Columns are read by name; a NULL column reads as the default given, 0 or an empty string.
  static void read(CppSQLite3Query& q, Cpu& row) {
    row.usage = q.getIntField("usage", 0);
    row.timestamp = q.getStringField("timestamp", "");
  }
};

// Memory and swap rows share their columns.
template <class Row>
struct TotalFreeTable {
  // The derived specializations supply only kName; columns, binding and reading are shared because
  // both row types have total, free and timestamp.
  static constexpr const char* kCreate =
      " (id integer primary key autoincrement,total text,free text,timestamp text);";
  static constexpr const char* kInsert = "(total,free,timestamp) values (?,?,?);";
  static void bind(CppSQLite3Statement& st, const Row& row) {
    st.bind(1, CSystemRadData::amount_text(row.total).c_str());
    st.bind(2, CSystemRadData::amount_text(row.free).c_str());
    st.bind(3, row.timestamp.c_str());
  }
  static void read(CppSQLite3Query& q, Row& row) {
    // Read back through amount_of, so an amount that amount_text wrote, even one stored as
    // negative text, returns the same 64 bits.
    row.total = CSystemRadData::amount_of(q.getStringField("total", ""));
    row.free = CSystemRadData::amount_of(q.getStringField("free", ""));
    row.timestamp = q.getStringField("timestamp", "");
  }
};

template <>
struct Table<Mem> : TotalFreeTable<Mem> {
  static constexpr const char* kName = "mem_date";
};

template <>
struct Table<Swap> : TotalFreeTable<Swap> {
  static constexpr const char* kName = "swap_date";
};

template <>
struct Table<Net> {
  static constexpr const char* kName = "net_date";
  static constexpr const char* kCreate =
      " (id integer primary key autoincrement,up text,down text,timestamp text);";
  static constexpr const char* kInsert = "(up,down,timestamp) values (?,?,?);";
  static void bind(CppSQLite3Statement& st, const Net& row) {
    st.bind(1, CSystemRadData::amount_text(row.up).c_str());
    st.bind(2, CSystemRadData::amount_text(row.down).c_str());
    st.bind(3, row.timestamp.c_str());
  }
  static void read(CppSQLite3Query& q, Net& row) {
    row.up = CSystemRadData::amount_of(q.getStringField("up", ""));
    row.down = CSystemRadData::amount_of(q.getStringField("down", ""));
    row.timestamp = q.getStringField("timestamp", "");
  }
};

template <>
struct Table<Disk> {
  static constexpr const char* kName = "disk_date";
  static constexpr const char* kCreate =
      " (id integer primary key autoincrement,device text,total text,free text,timestamp text);";
  static constexpr const char* kInsert = "(device,total,free,timestamp) values (?,?,?,?);";
  static void bind(CppSQLite3Statement& st, const Disk& row) {
    st.bind(1, row.device.c_str());
    st.bind(2, CSystemRadData::amount_text(row.total).c_str());
    st.bind(3, CSystemRadData::amount_text(row.free).c_str());
    st.bind(4, row.timestamp.c_str());
  }
  static void read(CppSQLite3Query& q, Disk& row) {
    row.device = q.getStringField("device", "");
    row.total = CSystemRadData::amount_of(q.getStringField("total", ""));
    row.free = CSystemRadData::amount_of(q.getStringField("free", ""));
    row.timestamp = q.getStringField("timestamp", "");
  }
};

// The timestamp form whose text order is time order.
const char kEngineTimestamp[] =
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'";

template <class Row>
void delete_before(CppSQLite3DB& db, const std::string& cutoff) {
  // The glob limits the delete to rows in the engine's zero-padded fixed-width form, where text
  // order is time order, so the plain < against the bound cutoff acts as a time comparison.
  CppSQLite3Statement statement =
      db.compileStatement((std::string("delete from ") + Table<Row>::kName +
                           " where timestamp glob " + kEngineTimestamp + " and timestamp < ?;")
                              .c_str());
  statement.bind(1, cutoff.c_str());
  statement.execDML();
  statement.finalize();
}

template <class Row>
void insert_all(CppSQLite3DB& db, const std::vector<Row>& rows) {
  // An empty vector compiles no statement, so tables without new rows cost nothing.
  if (rows.empty()) return;
  CppSQLite3Statement statement = db.compileStatement(
      (std::string("insert into ") + Table<Row>::kName + Table<Row>::kInsert).c_str());
  for (const Row& row : rows) {
    Table<Row>::bind(statement, row);
    statement.execDML();  // resets the statement for the next row
  }
  statement.finalize();
}

template <class Row>
void create_if_missing(CppSQLite3DB& db) {
  // Only the name is checked; an existing table is kept with whatever columns it has.
  if (!db.tableExists(Table<Row>::kName))
    db.execDML((std::string("create table ") + Table<Row>::kName + Table<Row>::kCreate).c_str());
}

}  // namespace

CSystemRadData* CSystemRadData::instance() {
  // A function-local static is initialized once, even when several threads make the first call
  // together, so every caller gets the same store.
  static CSystemRadData* const store = new CSystemRadData();
  return store;
}

bool CSystemRadData::init() {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(lock_);
  // Mode 0: only root, which the agent runs as, goes in. An existing
  // directory keeps its mode.
  ::mkdir(kDir, 0);
  const std::string path = std::string(kDir) + kFile;
  try {
    db_.open(path.c_str());
    create_if_missing<Cpu>(db_);
    create_if_missing<Mem>(db_);
    create_if_missing<Net>(db_);
    create_if_missing<Disk>(db_);
    create_if_missing<Swap>(db_);
    return true;
  } catch (const CppSQLite3Exception& e) {
    char* text =
        fwbase::IRunLog::FormatStr("打开[%s]数据库时发生错误[%s]", path.c_str(), e.errorMessage());
    FW_LOG_FAILURE(this, text);
    std::free(text);
    return false;
  }
}

void CSystemRadData::release() {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(lock_);
  db_.close();
}

template <class Row>
bool CSystemRadData::insert_row(const Row& row) {
  // The whole begin, insert and commit run under the exclusive lock, so no batch or delete can
  // open a transaction on the shared connection in between.
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(lock_);
  try {
    db_.execDML("begin transaction;");
    CppSQLite3Statement statement = db_.compileStatement(
        (std::string("insert into ") + Table<Row>::kName + Table<Row>::kInsert).c_str());
    Table<Row>::bind(statement, row);
    statement.execDML();
    statement.reset();
    db_.execDML("commit transaction;");
    return true;
  } catch (const CppSQLite3Exception& e) {
    char* text = fwbase::IRunLog::FormatStr("写本地数据库时发生异常: %s", e.errorMessage());
    FW_LOG_FAILURE(this, text);
    std::free(text);
    // End the transaction so that the next insert can begin its own.
    try {
      db_.execDML("commit transaction;");
    } catch (const CppSQLite3Exception&) {
    }
    return false;
  }
}

template <class Work>
bool CSystemRadData::in_transaction(const char* failure_format, Work work) {
  // The lock is held across begin, work and commit because transactions on the one connection
  // cannot nest, so a second writer waits for the whole unit.
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(lock_);
  try {
    db_.execDML("begin transaction;");
    // Any CppSQLite3Exception thrown by the work, from any table, skips the commit and rolls back
    // everything done since begin.
    work();
    db_.execDML("commit transaction;");
    return true;
  } catch (const CppSQLite3Exception& e) {
    char* text = fwbase::IRunLog::FormatStr(failure_format, e.errorMessage());
    FW_LOG_FAILURE(this, text);
    std::free(text);
    // Undo what the work did, so that the next transaction can begin.
    try {
      // A failing rollback is swallowed; the answer is false either way, and the error logged is
      // the original one.
      db_.execDML("rollback transaction;");
    } catch (const CppSQLite3Exception&) {
    }
    return false;
  }
}

bool CSystemRadData::insert_batch(const Batch& batch) {
  // Returns true without taking the lock when there is nothing to write, so an idle flush costs
  // nothing.
  if (batch.empty()) return true;
  // If, say, the disk rows fail, the cpu, mem and net rows inserted before them in this
  // transaction are rolled back too.
  return in_transaction("写本地数据库时发生异常: %s", [&] {
    insert_all(db_, batch.cpu);
    insert_all(db_, batch.mem);
    insert_all(db_, batch.net);
    insert_all(db_, batch.disk);
    insert_all(db_, batch.swap);
  });
}

bool CSystemRadData::delete_older_than(const std::string& cutoff) {
  // Tables are pruned in the same order as inserts; a failure in any one of them leaves all five
  // untouched.
  return in_transaction("删除本地数据库过期记录时发生异常: %s", [&] {
    delete_before<Cpu>(db_, cutoff);
    delete_before<Mem>(db_, cutoff);
    delete_before<Net>(db_, cutoff);
    delete_before<Disk>(db_, cutoff);
    delete_before<Swap>(db_, cutoff);
  });
}

template <class Row>
bool CSystemRadData::query_rows(const char* where, std::vector<Row>& rows) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(lock_);
  std::string sql = std::string("select * from ") + Table<Row>::kName;
  if (where != nullptr) sql += std::string(" where ") + where;
  try {
    CppSQLite3Query q = db_.execQuery(sql.c_str());
    for (; !q.eof(); q.nextRow()) {
      // Each row is appended first and then filled in place, so whatever was appended before an
      // exception stays in rows.
      rows.emplace_back();
      Table<Row>::read(q, rows.back());
    }
    q.finalize();
    return true;
  } catch (const CppSQLite3Exception& e) {
    char* text = fwbase::IRunLog::FormatStr("读取日志执行SQL失败，%s", e.errorMessage());
    FW_LOG_FAILURE(this, text);
    std::free(text);
    return false;
  }
}

bool CSystemRadData::insert(const Cpu& row) { return insert_row(row); }
bool CSystemRadData::insert(const Mem& row) { return insert_row(row); }
bool CSystemRadData::insert(const Net& row) { return insert_row(row); }
bool CSystemRadData::insert(const Disk& row) { return insert_row(row); }
bool CSystemRadData::insert(const Swap& row) { return insert_row(row); }

bool CSystemRadData::query(const char* where, std::vector<Cpu>& rows) {
  return query_rows(where, rows);
}
bool CSystemRadData::query(const char* where, std::vector<Mem>& rows) {
  return query_rows(where, rows);
}
bool CSystemRadData::query(const char* where, std::vector<Net>& rows) {
  return query_rows(where, rows);
}
bool CSystemRadData::query(const char* where, std::vector<Disk>& rows) {
  return query_rows(where, rows);
}
bool CSystemRadData::query(const char* where, std::vector<Swap>& rows) {
  return query_rows(where, rows);
}

std::string CSystemRadData::amount_text(uint64_t amount) {
  // Worked example: 2^64 - 1 casts to the signed value -1 and is stored as the text "-1"; amounts
  // up to 2^63 - 1 are stored unchanged.
  return utility::CStr::lltoa(static_cast<long long>(amount));
}

uint64_t CSystemRadData::amount_of(const char* text) {
  const std::string value(text);
  // Only spaces and tabs are skipped when looking for the sign. "-1" goes through atoll to -1,
  // which casts to 2^64 - 1, the value amount_text stored as "-1". Text without a leading minus
  // goes through atoull, so "18446744073709551615" from another writer also gives 2^64 - 1.
  const std::size_t first = value.find_first_not_of(" \t");
  if (first != std::string::npos && value[first] == '-')
    return static_cast<uint64_t>(utility::CStr::atoll(value));
  return utility::CStr::atoull(value);
}
