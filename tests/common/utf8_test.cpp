// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace pw::common {
namespace {

TEST(DecodeUtf8, AcceptsWellFormedTextAndRefusesTheRest) {
  EXPECT_EQ(DecodeUtf8(""), std::u32string());
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x8E"), std::u32string(U"a\u00E9\u20AC\U0001F4CE"));
  // Refused in turn: a lone continuation byte, a lead byte with nothing after it, a three-byte
  // form cut short, an overlong form, a surrogate, a value past U+10FFFF, the byte FF, and a lead
  // byte followed by an ASCII character.
  const char* invalid[] = {"\x80", "\xC3", "a\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "\xFF", "\xC3("};
  for (const char* text : invalid) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(DecodeUtf8(text), std::nullopt);
  }
}

TEST(CountCharacters, CountsCodePointsNotBytes) {
  EXPECT_EQ(CountCharacters(""), 0u);
  EXPECT_EQ(CountCharacters("abc"), 3u);
  EXPECT_EQ(CountCharacters("\xC3\xA9t\xC3\xA9"), 3u);
}

TEST(Latin1, EveryByteSurvivesTheTripThroughUtf8) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
  }
  // Each of the 256 bytes becomes one code point, so the text is valid UTF-8 of 256 characters and
  // converts back byte for byte.
  const std::string text = Latin1ToUtf8(bytes);
  EXPECT_TRUE(DecodeUtf8(text).has_value());
  EXPECT_EQ(CountCharacters(text), 256u);
  EXPECT_EQ(Utf8ToLatin1(text), bytes);
  EXPECT_EQ(Utf8ToLatin1("\xE2\x82\xAC"), std::nullopt) << "the euro sign is above U+00FF";
  EXPECT_EQ(Utf8ToLatin1("\xFF"), std::nullopt);
}

} // namespace
} // namespace pw::common
