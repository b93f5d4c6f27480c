/*
 * Table-driven tests of the IPv4 helpers: ip2uint32 turns dotted text into a number and returns
 * the position just after the first '-' (or the end), ip_in_range matches an address against a
 * single address or a start-end range, and IsLAN checks the private blocks at their edges.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cloud_center/ip_range.h"

namespace {

TEST(Ip2Uint32Test, ReadsAddressesAndOddTextWithoutOverflowingShifts) {
  struct Row {
    const char* text;
    unsigned long value;
    const char* rest;  // the text after the returned position
  };
  const Row rows[] = {
      {"192.168.1.1", 0xC0A80101ul, ""},
      {"10.0.0.1-10.0.0.9", 0x0A000001ul, "10.0.0.9"},
      {"10.1", 0x0A010000ul, ""},
      {" 10.x2.0.1 ", 0x0A020001ul, ""},  // other characters are ignored
      {"7", 0x07000000ul, ""},            // no dot
      {"", 0, ""},
      {"-", 0, ""},
      // Dots after the third are ignored like other characters.
      {"1.2.3.4.5", 0x0102032Dul, ""},  // 1.2.3.45
      {"....", 0, ""},
      {"1.2.3.4.5.6-9", 0x010204C8ul, "9"},  // 1.2.3.0 + 456
      // Only the low 32 bits are kept.
      {"256.0.0.1", 0x00000001ul, ""},
      {"1.2.3.4294967297", 0x01020301ul, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Seeded with a nonzero value so the rows expecting 0 prove the function really wrote its
    // output.
    unsigned long value = 12345;
    const char* rest = ip2uint32(row.text, &value);
    EXPECT_EQ(row.value, value);
    EXPECT_STREQ(row.rest, rest);
    // The returned pointer must lie inside the given text, not merely point at an equal string.
    EXPECT_EQ(row.text + std::strlen(row.text) - std::strlen(row.rest), rest);
  }
}

TEST(IpRangeTest, RangesAndPrivateAddresses) {
  struct InRange {
    const char* range;
    const char* ip;
    bool in;
  };
  const InRange ranges[] = {
      {"192.168.1.1", "192.168.1.1", true},           {"192.168.1.1", "192.168.1.2", false},
      {"10.0.0.1-10.0.0.9", "10.0.0.1", true},        {"10.0.0.1-10.0.0.9", "10.0.0.9", true},
      {"10.0.0.1-10.0.0.9", "10.0.0.10", false},      {"10.0.0.1-10.0.0.9", "10.0.0.0", false},
      {"10.0.0.9-10.0.0.1", "10.0.0.5", false},        // a reversed range holds nothing
      {"10.0.0.1-0.0.0.0", "10.0.0.1", true},          // an end of 0 means the start
      {"1.0.0.0-255.255.255.255", "200.0.0.1", true},  // compared unsigned
  };
  for (const InRange& row : ranges)
    EXPECT_EQ(row.in, ip_in_range(row.range, row.ip)) << row.range << " " << row.ip;

  struct Lan {
    const char* ip;
    bool lan;
  };
  const Lan lans[] = {
      {"10.0.0.0", true},        {"10.255.255.255", true}, {"11.0.0.0", false},
      {"172.15.255.255", false}, {"172.16.0.0", true},     {"172.31.255.255", true},
      {"172.32.0.1", false},     {"192.168.0.1", true},    {"192.169.0.1", false},
      {"8.8.8.8", false},
  };
  for (const Lan& row : lans) EXPECT_EQ(row.lan, IsLAN(row.ip)) << row.ip;
}

}  // namespace
