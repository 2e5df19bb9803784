// SPDX-License-Identifier: GPL-3.0-or-later
// The byte layouts read without a compound file: attachment storage names
// and the fixed-size entries of a property stream.
#include "extract/outlook/mapi_properties.h"

#include <gtest/gtest.h>

namespace pw::extract::outlook {
namespace {

// The name must be the attachment prefix followed by exactly eight hex digits, in either case.
// Seven or nine digits, a non-hex digit, the recipient prefix or an empty name all give nullopt.
TEST(MapiPropertiesTest, AttachmentNumberReadsOnlyEightHexDigits) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"__attach_version1.0_#00000000", 0u},
      {"__attach_version1.0_#0000000A", 10u},
      {"__attach_version1.0_#0000000a", 10u},
      {"__attach_version1.0_#FFFFFFFF", 0xFFFFFFFFu},
      {"__attach_version1.0_#0000000", std::nullopt},
      {"__attach_version1.0_#000000000", std::nullopt},
      {"__attach_version1.0_#0000000G", std::nullopt},
      {"__recip_version1.0_#00000000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, number] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AttachmentNumber(name), number);
  }
  // PropertyStreamName prints id and type as four uppercase hex digits each, so type 0x001f
  // becomes "001F".
  EXPECT_EQ(PropertyStreamName(0x3701, 0x0102), "__substg1.0_37010102");
  EXPECT_EQ(PropertyStreamName(0x0037, 0x001f), "__substg1.0_0037001F");
}

// One 16-byte property-stream entry. The tag (id << 16 | type) goes little-endian at offset 0, and
// the low 32 bits of the value at offset 8. Bytes 4 to 7 and 12 to 15 stay zero. For example,
// Entry(0x37050003, 5) is the PT_LONG 0x3705 with value 5.
std::string Entry(std::uint32_t tag, std::uint32_t value) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(tag >> (8 * i));
    bytes[8 + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

// Entries are looked for only at the header size plus a multiple of 16, and only when all 16 bytes
// are present.
TEST(MapiPropertiesTest, FindLongPropertyReadsWholeEntriesAfterTheHeader) {
  const std::string header(8, '\0');
  const std::string method = Entry(0x37050003, 5);
  // The first entry has the right id but another type, so only the second entry matches.
  EXPECT_EQ(FindLongProperty(header + Entry(0x37070102, 9) + method, 8, 0x3705), 5u);
  // The same id with another type is another property.
  EXPECT_EQ(FindLongProperty(header + Entry(0x3705001F, 5), 8, 0x3705), std::nullopt);
  // Inside the header it is no entry; a cut last entry is ignored.
  EXPECT_EQ(FindLongProperty(method + std::string(8, '\0'), 8, 0x3705), std::nullopt);
  // Fifteen bytes after the header are not a whole entry.
  EXPECT_EQ(FindLongProperty(header + method.substr(0, 15), 8, 0x3705), std::nullopt);
  // An empty stream is shorter than the 32-byte header, so there is nothing to find.
  EXPECT_EQ(FindLongProperty("", 32, 0x3705), std::nullopt);
  // With header 32, the entry at offset 40 straddles the slots at 32 and 48. The second slot would
  // need 64 bytes, but only 56 exist, so nothing is found.
  EXPECT_EQ(FindLongProperty(std::string(40, '\0') + method, 32, 0x3705), std::nullopt);
  EXPECT_EQ(FindLongProperty(std::string(32, '\0') + method, 32, 0x3705), 5u);
}

TEST(MapiPropertiesTest, FixedPropertiesReadAllEightBytesOfTheirOwnType) {
  const std::string header(32, '\0');
  std::string time = Entry(0x00390040, 0x89ABCDEF);
  // Bytes 12 to 15 hold the high half of the value. Setting them makes the 64-bit value
  // 0x04030201'89ABCDEF.
  time.replace(12, 4, "\x01\x02\x03\x04");
  const std::string stream = header + Entry(0x7FFE000B, 0x0101) + time;
  EXPECT_EQ(FindFixedProperty(stream, 32, 0x0039, 0x0040), 0x0403020189ABCDEFu);
  // The same id asked for with type 0x0003 does not match the stored 0x0040 entry.
  EXPECT_EQ(FindFixedProperty(stream, 32, 0x0039, 0x0003), std::nullopt);
  EXPECT_EQ(FindFixedProperty(stream.substr(0, stream.size() - 1), 32, 0x0039, 0x0040), std::nullopt);
  // A PT_LONG is the low half only; a PT_BOOLEAN its first byte only.
  EXPECT_EQ(FindLongProperty(header + Entry(0x00390003, 7).replace(12, 1, "\x01"), 32, 0x0039), 7u);
  EXPECT_EQ(FindBooleanProperty(stream, 32, 0x7FFE), true);
  // The value 0x0100 has first byte 0, so the boolean is false even though byte 9 is nonzero.
  EXPECT_EQ(FindBooleanProperty(header + Entry(0x7FFE000B, 0x0100), 32, 0x7FFE), false);
  EXPECT_EQ(FindBooleanProperty(header, 32, 0x7FFE), std::nullopt);
}

// FILETIMEs count 100 ns ticks since 1601-01-01 UTC. Zero means no time. Ticks below a second are
// dropped. Anything after 9999-12-31T23:59:59 gives nullopt.
TEST(MapiPropertiesTest, FileTimeToSecondsKeepsTheYears1601To9999) {
  using namespace std::chrono;
  const auto at = [](year_month_day day, seconds time) { return sys_seconds(sys_days(day)) + time; };
  // 116444736000000000 ticks is exactly the distance from 1601 to the Unix epoch. Adding 9999999
  // ticks (0.9999999 s) to 09:30:00 still gives 09:30:00. 2650467744000000000 is the first second
  // of the year 10000 and is refused.
  const std::vector<std::pair<std::uint64_t, std::optional<sys_seconds>>> cases = {
      {0, std::nullopt},
      {1, at(year(1601) / January / 1, 0s)},
      {116444736000000000u, sys_seconds(0s)},
      {133537590000000000u + 9999999u, at(year(2024) / March / 1, 9h + 30min)},
      {2650467743990000000u, at(year(9999) / December / 31, 23h + 59min + 59s)},
      {2650467744000000000u, std::nullopt},
      {0x7FFFFFFFFFFFFFFFu, std::nullopt},
      {0xFFFFFFFFFFFFFFFFu, std::nullopt},
  };
  for (const auto& [fileTime, expected] : cases) {
    SCOPED_TRACE(fileTime);
    EXPECT_EQ(FileTimeToSeconds(fileTime), expected);
  }
}

} // namespace
} // namespace pw::extract::outlook
