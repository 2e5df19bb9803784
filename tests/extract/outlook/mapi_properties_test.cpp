// The byte layouts read without a compound file: attachment storage names
// and the fixed-size entries of a property stream.
#include "extract/outlook/mapi_properties.h"

#include <gtest/gtest.h>

namespace pw::extract::outlook {
namespace {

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
  EXPECT_EQ(PropertyStreamName(0x3701, 0x0102), "__substg1.0_37010102");
  EXPECT_EQ(PropertyStreamName(0x0037, 0x001f), "__substg1.0_0037001F");
}

std::string Entry(std::uint32_t tag, std::uint32_t value) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(tag >> (8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

TEST(MapiPropertiesTest, FindLongPropertyReadsWholeEntriesAfterTheHeader) {
  const std::string header(8, '\0');
  const std::string method = Entry(0x37050003, 5);
  EXPECT_EQ(FindLongProperty(header + Entry(0x37070102, 9) + method, 8, 0x3705), 5u);
  // The same id with another type is another property.
  EXPECT_EQ(FindLongProperty(header + Entry(0x3705001F, 5), 8, 0x3705), std::nullopt);
  // Inside the header it is no entry; a cut last entry is ignored.
  EXPECT_EQ(FindLongProperty(method + std::string(8, '\0'), 8, 0x3705), std::nullopt);
  EXPECT_EQ(FindLongProperty(header + method.substr(0, 15), 8, 0x3705), std::nullopt);
  EXPECT_EQ(FindLongProperty("", 32, 0x3705), std::nullopt);
  EXPECT_EQ(FindLongProperty(std::string(40, '\0') + method, 32, 0x3705), std::nullopt);
  EXPECT_EQ(FindLongProperty(std::string(32, '\0') + method, 32, 0x3705), 5u);
}

} // namespace
} // namespace pw::extract::outlook
