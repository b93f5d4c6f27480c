// The local history of resource samples: one SQLite table per resource in
// ./config/system_resource_anomaly_detect/system_resource_anomaly_detect.db,
// relative to the working directory. Rows are never updated; they are
// deleted only by delete_older_than.
//
// Amounts are kept as decimal text, every timestamp as the writer's text.
// Failures are written to the run log and answered with false; nothing is
// retried.
//
// Thread safety: inserts and deletes hold the store's lock exclusively for
// their whole transaction; queries hold it shared, so they run side by side on the one
// connection but never while it is opened or closed.
#ifndef SYSTEM_RAD_CSYSTEMRADDATA_H_
#define SYSTEM_RAD_CSYSTEMRADDATA_H_

#include <ace/RW_Thread_Mutex.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utility/CppSQLite3.h"

class CSystemRadData {
 public:
  struct SystemRadDataCpu {
    std::string timestamp;
    int32_t usage = 0;  // percent
  };
  struct SystemRadDataMem {
    std::string timestamp;
    uint64_t total = 0;
    uint64_t free = 0;
  };
  struct SystemRadDataSwap {
    std::string timestamp;
    uint64_t total = 0;
    uint64_t free = 0;
  };
  struct SystemRadDataNet {
    std::string timestamp;
    uint64_t up = 0;
    uint64_t down = 0;
  };
  struct SystemRadDataDisk {
    std::string timestamp;
    std::string device;
    uint64_t total = 0;
    uint64_t free = 0;
  };

  // The single instance, made on first use and never destroyed.
  static CSystemRadData* instance();

  // Opens the database (creating its directory and missing tables). False,
  // with a logged failure, when it cannot be opened or a table not made.
  bool init();
  // Closes the connection; later operations fail until the next init.
  void release();

  // Rows of every table, to be written together.
  struct Batch {
    std::vector<SystemRadDataCpu> cpu;
    std::vector<SystemRadDataMem> mem;
    std::vector<SystemRadDataNet> net;
    std::vector<SystemRadDataDisk> disk;
    std::vector<SystemRadDataSwap> swap;
    bool empty() const {
      return cpu.empty() && mem.empty() && net.empty() && disk.empty() && swap.empty();
    }
  };

  // Appends one row in its own transaction.
  bool insert(const SystemRadDataCpu& row);
  bool insert(const SystemRadDataMem& row);
  bool insert(const SystemRadDataNet& row);
  bool insert(const SystemRadDataDisk& row);
  bool insert(const SystemRadDataSwap& row);
  bool insert_cpu_record(const SystemRadDataCpu& row) { return insert(row); }
  bool insert_mem_record(const SystemRadDataMem& row) { return insert(row); }
  bool insert_net_record(const SystemRadDataNet& row) { return insert(row); }
  bool insert_disk_record(const SystemRadDataDisk& row) { return insert(row); }
  bool insert_swap_record(const SystemRadDataSwap& row) { return insert(row); }
  // Appends every row of `batch`, table by table in order, in one
  // transaction: one commit (and its disk flushes) for all of them. On a
  // failure, logged as an insert's, none of them is kept.
  bool insert_batch(const Batch& batch);

  // Deletes, in one transaction over every table, the rows whose timestamp
  // has the form "YYYY-MM-DD HH:MM:SS" (digits, as the engine writes it) and
  // sorts before `cutoff` (same form). Rows with a timestamp of any other
  // form are kept, so another writer's rows are never judged by their text.
  // False, with a logged failure and nothing deleted, when it fails.
  bool delete_older_than(const std::string& cutoff);

  // Appends the rows matching `where` (SQL text put after " where "
  // unchanged; null for all rows) in SQLite's order. Rows appended before a
  // failure stay in `rows`.
  bool query(const char* where, std::vector<SystemRadDataCpu>& rows);
  bool query(const char* where, std::vector<SystemRadDataMem>& rows);
  bool query(const char* where, std::vector<SystemRadDataNet>& rows);
  bool query(const char* where, std::vector<SystemRadDataDisk>& rows);
  bool query(const char* where, std::vector<SystemRadDataSwap>& rows);
  bool get_cpu_all_records(std::vector<SystemRadDataCpu>& rows) { return query(nullptr, rows); }
  bool get_mem_all_records(std::vector<SystemRadDataMem>& rows) { return query(nullptr, rows); }
  bool get_net_all_records(std::vector<SystemRadDataNet>& rows) { return query(nullptr, rows); }
  bool get_disk_all_records(std::vector<SystemRadDataDisk>& rows) { return query(nullptr, rows); }
  bool get_swap_all_records(std::vector<SystemRadDataSwap>& rows) { return query(nullptr, rows); }

  // Text of an amount as stored: its signed 64-bit reading in decimal, so
  // amounts from 2^63 up are stored negative. An amount read back: negative
  // text gives the same 64 bits again, and unsigned text above 2^63 - 1 (as
  // another writer may store it) reads as its value instead of 0.
  static std::string amount_text(uint64_t amount);
  static uint64_t amount_of(const char* text);

 private:
  CSystemRadData() = default;
  template <class Row>
  bool insert_row(const Row& row);
  template <class Row>
  bool query_rows(const char* where, std::vector<Row>& rows);
  // Runs `work` in one transaction under the write lock; on a failure logs
  // `failure_format` with SQLite's message, rolls back and answers false.
  template <class Work>
  bool in_transaction(const char* failure_format, Work work);

  CppSQLite3DB db_;
  ACE_RW_Thread_Mutex lock_;
};

#endif  // SYSTEM_RAD_CSYSTEMRADDATA_H_
