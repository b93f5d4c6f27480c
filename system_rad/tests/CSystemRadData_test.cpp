/*
 * Tests the history store's SQLite file: table creation, round trips of every record type, reading
 * rows that other writers stored, query conditions, error logging, waiting on locks, concurrent
 * use, deletion by cut-off and batched writes. Each test starts from the closed state the previous
 * TearDown left, and calls init itself when it needs the store open.
 */
#include "system_rad/CSystemRadData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "test_support/RunLogCapture.h"
#include "test_support/TempDir.h"
#include "utility/CppSQLite3.h"

namespace {

using Store = CSystemRadData;
const char kDb[] = "config/system_resource_anomaly_detect/system_resource_anomaly_detect.db";

// Every test works in a fresh working directory and leaves the store closed.
// The install tree always has config/.
class HistoryStore : public ::testing::Test {
 protected:
  void SetUp() override { dir.make_dirs("config"); }
  // Closing here matters: the failure and closed-delete tests expect a closed store without
  // calling release themselves.
  void TearDown() override { store->release(); }

  test_support::TempDir dir{true};
  Store* store = Store::instance();
};

TEST_F(HistoryStore, CreatesItsTablesOnceWithTheirColumns) {
  ASSERT_TRUE(store->init());
  struct stat st {};
  ASSERT_EQ(::stat("config/system_resource_anomaly_detect", &st), 0);
  // The test expects the directory init creates to carry no permission bits at all.
  EXPECT_EQ(st.st_mode & 07777, 0u);

  CppSQLite3DB db;
  db.open(kDb);
  // The name filter leaves out sqlite_sequence, which autoincrement columns create, and rowid
  // order is creation order.
  CppSQLite3Query q = db.execQuery(
      "select name, sql from sqlite_master where type='table' "
      "and name like '%_date' order by rowid");
  std::vector<std::string> tables;
  for (; !q.eof(); q.nextRow()) tables.push_back(q.getStringField("sql"));
  q.finalize();
  EXPECT_EQ(tables,
            (std::vector<std::string>{
                "CREATE TABLE cpu_date (id integer primary key autoincrement,usage integer,"
                "timestamp text)",
                "CREATE TABLE mem_date (id integer primary key autoincrement,total text,free text,"
                "timestamp text)",
                "CREATE TABLE net_date (id integer primary key autoincrement,up text,down text,"
                "timestamp text)",
                "CREATE TABLE disk_date (id integer primary key autoincrement,device text,"
                "total text,free text,timestamp text)",
                "CREATE TABLE swap_date (id integer primary key autoincrement,total text,"
                "free text,timestamp text)"}));

  // A second init on the existing database changes nothing and succeeds.
  ASSERT_TRUE(store->insert(Store::SystemRadDataCpu{"t1", 7}));
  // Closing and reopening runs init on an existing file, and the row written before must survive
  // it.
  store->release();
  ASSERT_TRUE(store->init());
  std::vector<Store::SystemRadDataCpu> rows;
  ASSERT_TRUE(store->get_cpu_all_records(rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].usage, 7);
}

TEST_F(HistoryStore, EveryTableRoundTripsItsRows) {
  ASSERT_TRUE(store->init());
  const uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const uint64_t kSignedMax = std::numeric_limits<int64_t>::max();
  ASSERT_TRUE(store->insert_cpu_record({"2026-12-11 10:00:00", 42}));
  // kMax does not fit a signed 64-bit value, so it exercises the signed reading that is stored as
  // "-1".
  ASSERT_TRUE(store->insert_mem_record({"m", kMax, kSignedMax}));
  ASSERT_TRUE(store->insert_swap_record({"s", 0, 1}));
  ASSERT_TRUE(store->insert_net_record({"n", 1048576, kMax - 1}));
  ASSERT_TRUE(store->insert_disk_record({"d", "/dev/sda1", 4096, 5}));

  std::vector<Store::SystemRadDataCpu> cpu;
  std::vector<Store::SystemRadDataMem> mem;
  std::vector<Store::SystemRadDataSwap> swap;
  std::vector<Store::SystemRadDataNet> net;
  std::vector<Store::SystemRadDataDisk> disk;
  ASSERT_TRUE(store->get_cpu_all_records(cpu));
  ASSERT_TRUE(store->get_mem_all_records(mem));
  ASSERT_TRUE(store->get_swap_all_records(swap));
  ASSERT_TRUE(store->get_net_all_records(net));
  ASSERT_TRUE(store->get_disk_all_records(disk));
  ASSERT_EQ(cpu.size(), 1u);
  EXPECT_EQ(cpu[0].timestamp, "2026-12-11 10:00:00");
  EXPECT_EQ(cpu[0].usage, 42);
  ASSERT_EQ(mem.size(), 1u);
  EXPECT_EQ(mem[0].total, kMax);
  EXPECT_EQ(mem[0].free, kSignedMax);
  ASSERT_EQ(swap.size(), 1u);
  EXPECT_EQ(swap[0].free, 1u);
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].up, 1048576u);
  EXPECT_EQ(net[0].down, kMax - 1);
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk[0].device, "/dev/sda1");
  EXPECT_EQ(disk[0].total, 4096u);
  // timestamp is the first field of each record, so "d" comes back as the disk row's timestamp,
  // not its device.
  EXPECT_EQ(disk[0].timestamp, "d");

  // Amounts are decimal text in their signed reading.
  CppSQLite3DB db;
  db.open(kDb);
  CppSQLite3Query q = db.execQuery("select total, free from mem_date");
  EXPECT_STREQ(q.getStringField("total"), "-1");
  EXPECT_STREQ(q.getStringField("free"), "9223372036854775807");
}

TEST_F(HistoryStore, ReadsAmountsOtherWritersStored) {
  ASSERT_TRUE(store->init());
  CppSQLite3DB db;
  db.open(kDb);
  // These mimic other writers' text. "18446744073709551615" reads back as uint64 max and "-2" as
  // max - 1 through the signed reading. NULL or "junk" reads as 0, and a NULL timestamp reads as
  // empty.
  db.execDML(
      "insert into net_date (up,down,timestamp) values "
      "('18446744073709551615','-2','a'),(NULL,'junk',NULL);");
  std::vector<Store::SystemRadDataNet> rows;
  ASSERT_TRUE(store->get_net_all_records(rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].up, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(rows[0].down, std::numeric_limits<uint64_t>::max() - 1);
  EXPECT_EQ(rows[1].up, 0u);
  EXPECT_EQ(rows[1].down, 0u);
  EXPECT_EQ(rows[1].timestamp, "");
}

TEST_F(HistoryStore, QueryConditionIsAppliedAndRowsAppended) {
  ASSERT_TRUE(store->init());
  for (int i = 1; i <= 8; ++i) ASSERT_TRUE(store->insert(Store::SystemRadDataCpu{"t", i * 10}));
  // Ids 6, 7 and 8 match and are added after the one default row, giving 4 rows: rows[1] from id 6
  // (60) and rows[3] from id 8 (80).
  std::vector<Store::SystemRadDataCpu> rows(1);  // kept: rows are appended
  ASSERT_TRUE(store->query("id > 5", rows));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].usage, 60);
  EXPECT_EQ(rows[3].usage, 80);
}

TEST_F(HistoryStore, FailuresAreLoggedAndAnsweredFalse) {
  test_support::RunLogCapture log;
  // Closed: every operation fails without a crash.
  std::vector<Store::SystemRadDataDisk> rows;
  // There is no init before this point, so the store is still in the closed state the fixture
  // leaves.
  EXPECT_FALSE(store->insert(Store::SystemRadDataDisk{"t", "/dev/x", 1, 1}));
  EXPECT_TRUE(log.saw("写本地数据库时发生异常: "));
  EXPECT_FALSE(store->get_disk_all_records(rows));
  EXPECT_TRUE(log.saw("读取日志执行SQL失败，"));

  ASSERT_TRUE(store->init());
  // A failing condition returns false and appends nothing.
  EXPECT_FALSE(store->query("no_such_column = 1", rows));
  EXPECT_TRUE(rows.empty());
}

TEST_F(HistoryStore, AFailedInsertEndsItsTransaction) {
  ASSERT_TRUE(store->init());
  {
    CppSQLite3DB other;
    other.open(kDb);
    // Dropping the table from a second connection makes the store's next swap insert fail inside
    // its transaction.
    other.execDML("drop table swap_date;");
  }
  test_support::RunLogCapture log;
  EXPECT_FALSE(store->insert(Store::SystemRadDataSwap{"t", 1, 1}));
  EXPECT_TRUE(log.saw("no such table: swap_date"));
  // Had the transaction stayed open, this begin would fail.
  EXPECT_TRUE(store->insert(Store::SystemRadDataMem{"t", 1, 1}));
  std::vector<Store::SystemRadDataMem> rows;
  ASSERT_TRUE(store->get_mem_all_records(rows));
  EXPECT_EQ(rows.size(), 1u);
}

TEST_F(HistoryStore, ACorruptDatabaseFailsToOpen) {
  // 4096 bytes of 'x' are not a SQLite file, so init fails and logs the path below the working
  // directory. The store stays closed for reads.
  dir.write(kDb, std::string(4096, 'x'));
  test_support::RunLogCapture log;
  EXPECT_FALSE(store->init());
  EXPECT_TRUE(
      log.saw("打开[./config/system_resource_anomaly_detect/"
              "system_resource_anomaly_detect.db]数据库时发生错误["));
  std::vector<Store::SystemRadDataCpu> rows;
  EXPECT_FALSE(store->get_cpu_all_records(rows));
}

TEST_F(HistoryStore, ALockedDatabaseIsWaitedFor) {
  ASSERT_TRUE(store->init());
  CppSQLite3DB other;
  other.open(kDb);
  // The other connection holds an exclusive lock for about 200 ms. The insert passes only if the
  // store waits it out instead of failing at once.
  other.execDML("begin exclusive;");
  std::thread unlocker([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.execDML("commit;");
  });
  EXPECT_TRUE(store->insert(Store::SystemRadDataCpu{"t", 1}));
  unlocker.join();
  std::vector<Store::SystemRadDataCpu> rows;
  ASSERT_TRUE(store->get_cpu_all_records(rows));
  EXPECT_EQ(rows.size(), 1u);
}

TEST_F(HistoryStore, WritersAndReadersAtOnce) {
  ASSERT_TRUE(store->init());
  std::vector<std::thread> threads;
  // Two writers of 50 rows each run against two readers; every call must succeed, and 100 rows
  // remain at the end.
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(store->insert(Store::SystemRadDataCpu{"t", i}));
    });
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 20; ++i) {
        std::vector<Store::SystemRadDataCpu> rows;
        EXPECT_TRUE(store->get_cpu_all_records(rows));
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<Store::SystemRadDataCpu> rows;
  ASSERT_TRUE(store->get_cpu_all_records(rows));
  EXPECT_EQ(rows.size(), 100u);
}

TEST_F(HistoryStore, DeletesOnlyEngineRowsOlderThanTheCutoffInEveryTable) {
  ASSERT_TRUE(store->init());
  // Rows in other forms must stay even where plain text comparison would put them before the
  // cut-off, as "1/1/2000 00:00:00" and "" would be.
  const char* const kept_stamps[] = {
      "2024-03-10 08:00:00",  // the cut-off itself
      "2024-03-10 08:00:01",  // after it
      "2024-3-1 00:00:00",    // another writer's form, earlier by its meaning
      "1/1/2000 00:00:00",    // another writer's form
      "t1",
      "",
  };
  const char* const old_stamps[] = {"2024-03-10 07:59:59", "1999-12-31 23:59:59"};
  for (const char* stamp : kept_stamps) {
    ASSERT_TRUE(store->insert_cpu_record({stamp, 1}));
    ASSERT_TRUE(store->insert_mem_record({stamp, 1, 1}));
    ASSERT_TRUE(store->insert_net_record({stamp, 1, 1}));
    ASSERT_TRUE(store->insert_disk_record({stamp, "/dev/sda1", 1, 1}));
    ASSERT_TRUE(store->insert_swap_record({stamp, 1, 1}));
  }
  for (const char* stamp : old_stamps) {
    ASSERT_TRUE(store->insert_cpu_record({stamp, 1}));
    ASSERT_TRUE(store->insert_mem_record({stamp, 1, 1}));
    ASSERT_TRUE(store->insert_net_record({stamp, 1, 1}));
    ASSERT_TRUE(store->insert_disk_record({stamp, "/dev/sda1", 1, 1}));
    ASSERT_TRUE(store->insert_swap_record({stamp, 1, 1}));
  }
  // The cut-off row itself is kept. Only strictly older engine rows go, which here means the two
  // old stamps in each of the five tables.
  ASSERT_TRUE(store->delete_older_than("2024-03-10 08:00:00"));

  const std::vector<std::string> kept(std::begin(kept_stamps), std::end(kept_stamps));
  auto stamps = [](const auto& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.timestamp);
    return result;
  };
  std::vector<Store::SystemRadDataCpu> cpu;
  std::vector<Store::SystemRadDataMem> mem;
  std::vector<Store::SystemRadDataNet> net;
  std::vector<Store::SystemRadDataDisk> disk;
  std::vector<Store::SystemRadDataSwap> swap;
  ASSERT_TRUE(store->get_cpu_all_records(cpu));
  ASSERT_TRUE(store->get_mem_all_records(mem));
  ASSERT_TRUE(store->get_net_all_records(net));
  ASSERT_TRUE(store->get_disk_all_records(disk));
  ASSERT_TRUE(store->get_swap_all_records(swap));
  EXPECT_EQ(kept, stamps(cpu));
  EXPECT_EQ(kept, stamps(mem));
  EXPECT_EQ(kept, stamps(net));
  EXPECT_EQ(kept, stamps(disk));
  EXPECT_EQ(kept, stamps(swap));
}

TEST_F(HistoryStore, ABatchWritesEveryTableAtOnceOrNothing) {
  ASSERT_TRUE(store->init());
  Store::Batch batch;
  batch.cpu = {{"2024-03-10 08:00:00", 5}, {"2024-03-10 08:00:15", 6}};
  batch.mem = {{"2024-03-10 08:00:00", 1024, 512}};
  batch.net = {{"2024-03-10 08:00:00", 7, 8}};
  batch.disk = {{"2024-03-10 08:00:00", "/dev/sda1", 100, 40}};
  batch.swap = {{"2024-03-10 08:00:00", 2048, 2048}};
  ASSERT_TRUE(store->insert_batch(batch));
  std::vector<Store::SystemRadDataCpu> cpu;
  std::vector<Store::SystemRadDataMem> mem;
  std::vector<Store::SystemRadDataDisk> disk;
  ASSERT_TRUE(store->get_cpu_all_records(cpu));
  ASSERT_TRUE(store->get_mem_all_records(mem));
  ASSERT_TRUE(store->get_disk_all_records(disk));
  ASSERT_EQ(2u, cpu.size());
  EXPECT_EQ(6, cpu[1].usage);
  ASSERT_EQ(1u, mem.size());
  EXPECT_EQ(512u, mem[0].free);
  ASSERT_EQ(1u, disk.size());
  EXPECT_EQ("/dev/sda1", disk[0].device);

  // A batch that fails half-way leaves nothing behind, and the next one
  // begins its own transaction.
  store->release();
  {
    test_support::RunLogCapture log;
    // The store was just released, so this batch fails and logs.
    EXPECT_FALSE(store->insert_batch(batch));
    EXPECT_TRUE(log.saw("写本地数据库时发生异常"));
  }
  ASSERT_TRUE(store->init());
  CppSQLite3DB db;
  db.open(
      dir.file("config/system_resource_anomaly_detect/system_resource_anomaly_detect.db").c_str());
  // With swap_date gone the batch fails, and the check below expects none of its CPU rows to stay.
  db.execDML("drop table swap_date;");
  db.close();
  EXPECT_FALSE(store->insert_batch(batch));
  cpu.clear();
  ASSERT_TRUE(store->get_cpu_all_records(cpu));
  EXPECT_EQ(2u, cpu.size()) << "the failed batch's CPU rows were rolled back";
  // Without swap rows the dropped table is not touched, so the batch succeeds. That also requires
  // the failed batch's transaction to have ended.
  batch.swap.clear();
  EXPECT_TRUE(store->insert_batch(batch));
}

TEST_F(HistoryStore, DeleteOnAClosedStoreFailsAndIsLogged) {
  test_support::RunLogCapture log;
  // The store was never opened in this test, so it is closed.
  EXPECT_FALSE(store->delete_older_than("2024-03-10 08:00:00"));
  EXPECT_TRUE(log.saw("删除本地数据库过期记录时发生异常"));
}

}  // namespace
