// File-system and network samplers against fixture files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "system_rad/CDiskInfo.h"
#include "system_rad/CNetInfo.h"
#include "system_rad/tests/samplers_test_env.h"

namespace system_rad_test {
namespace {

using utility::CDiskInfo;
using utility::CNetInfo;

// Both fixtures use SamplingTest unchanged; each test first points the sampler's input path in
// env() at a file of its own, then calls the sampler.
class DiskInfoTest : public SamplingTest {};
class NetInfoTest : public SamplingTest {};

// Seven lines: the two-word line and the empty line are skipped. A line of only three fields still
// counts, so five entries come back: dev1, the escaped one, proc, gone and dev4. dev4 repeats
// dev1's mount point.
TEST_F(DiskInfoTest, ListsEveryLineAndKeepsEntriesBeforeAVanishedMountPoint) {
  temp_.make_dirs("a");
  temp_.make_dirs("with blank");
  temp_.make_dirs("gone");
  const std::string mtab = "dev1 " + temp_.file("a") + " ext4 rw 0 0\n" +
                           "short line\n"
                           "\n" +
                           "dev\\0402 " + temp_.file("with\\040blank") + " fuse.a\\040b\n" +
                           "proc /proc proc rw 0 0\n" + "dev3 " + temp_.file("gone") +
                           " ext4 rw 0 0\n" + "dev4 " + temp_.file("a") + " ext4 rw 0 0\n";
  env().etc_mtab = write("mtab", mtab);

  std::vector<CDiskInfo::DiskInfo> list;
  ASSERT_EQ(0, CDiskInfo::get_disk_info(list));
  ASSERT_EQ(5u, list.size());
  EXPECT_EQ("dev1", list[0].device);
  EXPECT_EQ(temp_.file("a"), list[0].mount_point);
  EXPECT_EQ("ext4", list[0].fs_type);
  EXPECT_NE(0u, list[0].fs.f_blocks);  // the temporary directory's file system
  // Only the mount point is decoded: configured device ids are mtab's text.
  EXPECT_EQ("dev\\0402", list[1].device);
  EXPECT_EQ(temp_.file("with blank"), list[1].mount_point);
  EXPECT_EQ("fuse.a\\040b", list[1].fs_type);
  EXPECT_EQ(0u, list[2].fs.f_blocks);  // proc has no blocks; kept here

  // With gone removed, its line fails. The call returns 5 and keeps what it appended before that
  // line, so four entries: the prefilled one, dev1, the escaped line and proc. It never reaches
  // dev4.
  ASSERT_EQ(0, ::rmdir(temp_.file("gone").c_str()));
  list.assign(1, CDiskInfo::DiskInfo());  // appended to, not cleared
  EXPECT_EQ(5, CDiskInfo::get_disk_info(list));
  ASSERT_EQ(4u, list.size());
  EXPECT_EQ("proc", list[3].device);
}

// A missing table returns 1. An empty table, or one whose lines each have a single field, returns
// 0 and appends nothing.
TEST_F(DiskInfoTest, MissingAndEmptyTables) {
  std::vector<CDiskInfo::DiskInfo> list;
  env().etc_mtab = missing();
  EXPECT_EQ(1, CDiskInfo::get_disk_info(list));
  env().etc_mtab = write("mtab", "");
  EXPECT_EQ(0, CDiskInfo::get_disk_info(list));
  env().etc_mtab = write("mtab", std::string(10000, 'x') + "\n\x01\x02\n");
  EXPECT_EQ(0, CDiskInfo::get_disk_info(list));
  EXPECT_TRUE(list.empty());
}

// Only a backslash followed by three octal digits that fit in a byte is decoded. Two digits, a
// value above 0377, a non-octal digit or a trailing backslash are left as written.
TEST_F(DiskInfoTest, DecodesOctalEscapes) {
  const struct {
    const char* field;
    const char* decoded;
  } rows[] = {
      {"/mnt/a\\040b", "/mnt/a b"}, {"a\\011b\\012c\\134d", "a\tb\nc\\d"},
      {"plain", "plain"},           {"\\04", "\\04"},
      {"\\400", "\\400"},           {"\\08x", "\\08x"},
      {"end\\", "end\\"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.decoded, CDiskInfo::decode_mtab_field(row.field)) << row.field;
  }
}

// A name must match a whole interface name. "eth" is only a prefix of eth0, and the header text
// names no interface, so both give 7.
TEST_F(NetInfoTest, CountersOfACapturedFile) {
  env().proc_net_dev = fixture("captured/net_dev");
  CNetInfo::NetStat stat = {};
  ASSERT_EQ(0, CNetInfo::get_net_stat("eth0", stat));
  // eth0: 20872713 634 0 0 0 0 0 0 39205 451 0 0 0 0 0 0
  EXPECT_EQ(20872713u, stat.ns_ibytes);
  EXPECT_EQ(634, stat.ns_ipackets);
  EXPECT_EQ(39205u, stat.ns_obytes);
  EXPECT_EQ(451, stat.ns_opackets);
  EXPECT_EQ(0, CNetInfo::get_net_stat("lo", stat));
  EXPECT_EQ(9801u, stat.ns_ibytes);
  EXPECT_EQ(7, CNetInfo::get_net_stat("eth", stat));
  EXPECT_EQ(7, CNetInfo::get_net_stat("Inter-|   Receive", stat));
}

// A line must split into exactly two pieces at ':' and carry 16 counters. The 15-counter dup0 line
// is passed over, so the later dup0 line wins. A counter that does not fit its type or is not a
// number reads as 0, as big0's output bytes and packets show, while a negative error count is
// kept. An empty name gives 1, an unknown one 7, and a missing file 5.
TEST_F(NetInfoTest, LinesAndResultCodes) {
  env().proc_net_dev =
      write("dev",
            "Inter-|   Receive                    |  Transmit\n"
            " face |bytes packets errs drop fifo frame compressed multicast|bytes packets errs\n"
            "  bad0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
            "  dup0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
            "  dup0: 100 2 3 4 5 6 7 8 900 10 11 12 13 14 15 16\n"
            "colon0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16:\n"
            "two:colons: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
            "big0: 18446744073709551615 123 -3 0 0 0 0 0 18446744073709551616 x 7 0 0 0 0 0\n"
            "\x01\xfe:\n");
  struct Row {
    const char* name;
    int result;
    unsigned long long ibytes;
    int ipackets;
    int ierrors;
    unsigned long long obytes;
    int opackets;
    int oerrors;
  };
  const Row rows[] = {
      {"bad0", 7, 0, 0, 0, 0, 0, 0},
      {"dup0", 0, 100, 2, 3, 900, 10, 11},  // the line of 15 counters is passed over
      {"colon0", 7, 0, 0, 0, 0, 0, 0},      // three pieces: ':' then a line end
      {"two", 7, 0, 0, 0, 0, 0, 0},
      {"big0", 0, 18446744073709551615ull, 123, -3, 0, 0, 7},  // too big: 0
      {"", 1, 0, 0, 0, 0, 0, 0},
      {"none", 7, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Zeroed for each row, so a failing row expects every checked counter to be 0.
    CNetInfo::NetStat stat = {};
    EXPECT_EQ(row.result, CNetInfo::get_net_stat(row.name, stat));
    EXPECT_EQ(row.ibytes, stat.ns_ibytes);
    EXPECT_EQ(row.ipackets, stat.ns_ipackets);
    EXPECT_EQ(row.ierrors, stat.ns_ierrors);
    EXPECT_EQ(row.obytes, stat.ns_obytes);
    EXPECT_EQ(row.opackets, stat.ns_opackets);
    EXPECT_EQ(row.oerrors, stat.ns_oerrors);
  }
  env().proc_net_dev = missing();
  CNetInfo::NetStat stat = {};
  EXPECT_EQ(5, CNetInfo::get_net_stat("eth0", stat));
}

// Bytes at 0x80 and above must print as two hex digits, as an unsigned char would, not as a
// sign-extended char.
TEST_F(NetInfoTest, HardwareAddressBytesAreUnsigned) {
  const char bytes[] = {'\xab', '\x00', '\x7f', '\x80', '\xff', '\x01'};
  EXPECT_EQ("ab:00:7f:80:ff:01", CNetInfo::format_macaddr(bytes));
}

}  // namespace
}  // namespace system_rad_test
