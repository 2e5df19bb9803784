// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/base64_strict.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/report_locations.h"
#include "extract/decode/base64_lenient.h"
#include "support/mime_text.h"
#include "support/report_recorder.h"
#include "support/simd_choice.h"
#include "support/temp_dir.h"

namespace pw::extract::decode {
namespace {

// Builds expected texts with BuildErrorReportText at kBase64DecodeLocation, so whole report texts
// can be compared.
std::string Report(int line, const std::string& description) {
  return common::BuildErrorReportText(common::kBase64DecodeLocation, line, description);
}

const std::string kBadLength = Report(110, "Bad Base64 string.");
const std::string kBadCharacter = Report(132, "Bad character In Base64 string.");
const std::string kFourPads = Report(142, "Invalid argument: the Base64 group \"====\" holds no byte; it is skipped.");

struct DecodeCase {
  const char* name;
  std::string input;
  std::string expected;
  std::vector<std::string> reports;
};

// Lets gtest print a parameter as its case name rather than its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Base64DecodeCases : public test::SimdCasesTest<DecodeCase> {};

// The recorder gathers the reports raised during Base64Decode; both the bytes and the ordered
// report list must match.
TEST_P(Base64DecodeCases, GivesTheBytesAndTheReports) {
  const DecodeCase& c = TestCase();
  test::ReportRecorder reports;
  EXPECT_EQ(Base64Decode(c.input), c.expected);
  EXPECT_EQ(reports.texts(), c.reports);
}

// The cases pin these rules down. Only CR LF pairs, blanks and tabs are dropped, so a lone CR or
// LF counts toward the length. The length must be a multiple of four and is checked before the
// characters. Any bad character empties the whole result. "====" is reported and skipped, while
// '=' elsewhere counts as zero and takes one byte off its group.
INSTANTIATE_TEST_SUITE_P(
    Rules, Base64DecodeCases,
    ::testing::Combine(
        ::testing::Values(DecodeCase{"Empty", "", "", {}}, DecodeCase{"ThreeBytes", "TWFu", "Man", {}},
                          DecodeCase{"OnePad", "TWE=", "Ma", {}}, DecodeCase{"TwoPads", "TQ==", "M", {}},
                          DecodeCase{"CrLfInside", "TW\r\nFu", "Man", {}},
                          DecodeCase{"CrLfAround", "\r\nTWFu\r\nTWFu\r\n", "ManMan", {}},
                          DecodeCase{"LineFeedAloneIsCounted", "TW\nFu", "", {kBadLength}},
                          DecodeCase{"CarriageReturnAloneIsCounted", "TWFu\r", "", {kBadLength}},
                          DecodeCase{"LoneLineBreakOfRightLengthIsBad", "TW\nFuT\rQ", "", {kBadCharacter}},
                          DecodeCase{"BlanksAndTabsAnywhere", "TW Fu\t", "Man", {}},
                          DecodeCase{"BlanksInsideCrLfDoNotJoinIt", "TWFu\r \nTW", "", {kBadCharacter}},
                          DecodeCase{"TabRemovedAfterLineBreaks", "TWFu\r\t\nTWFu", "", {kBadLength}},
                          DecodeCase{"PairsDoNotOverlap", "TWFu\r\r\n\nTW", "", {kBadCharacter}},
                          DecodeCase{"UrlSafeMinusIsBad", "TW-u", "", {kBadCharacter}},
                          DecodeCase{"UrlSafeUnderscoreIsBad", "TW_u", "", {kBadCharacter}},
                          DecodeCase{"EightBitCharacterIsBad", "TW\xC3\xA9", "", {kBadCharacter}},
                          DecodeCase{"BadLaterGroupDropsEverything", "TWFuTWFuTW-u", "", {kBadCharacter}},
                          DecodeCase{"FourPadsReportedAndSkipped", "TWFu====", "Man", {kFourPads}},
                          DecodeCase{"FourPadsInTheMiddle", "TWFu====TWFu", "ManMan", {kFourPads}},
                          DecodeCase{"FourPadsThenBadCharacter", "====TW-u", "", {kFourPads, kBadCharacter}},
                          DecodeCase{"PadInsideAGroupCountsZero", "T=WF", std::string("\x4C\x05", 2), {}},
                          DecodeCase{"PadAtTheFrontOfAGroup", "=TWF", std::string("\x01\x35", 2), {}},
                          DecodeCase{"PaddedGroupBeforeTheLast", "TQ==TWFu", "MMan", {}},
                          DecodeCase{"ThreePadsGiveNothing", "T===", "", {}},
                          DecodeCase{"CaseMattersLower", "twfu", "\xB7\x07\xEE", {}},
                          DecodeCase{"CaseMattersUpper", "TWFU", "MaT", {}},
                          DecodeCase{"AllByteValuesDecode", "AP8A/w==", std::string("\x00\xFF\x00\xFF", 4), {}},
                          DecodeCase{"LengthCheckedBeforeCharacters", "TW-", "", {kBadLength}}),
        test::EachSimd()),
    test::SimdCaseName<DecodeCase>);

/// The group rules written out as plainly as possible: the reference that
/// the fast path must agree with, reports included.
struct Decoded {
  std::string bytes;
  std::vector<std::string> reports;
};

// The text first loses its CR LF pairs, then its tabs and blanks, and must then have a length
// divisible by four before any group is decoded.
Decoded ReferenceDecode(const std::string& text) {
  std::string cleaned;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Pairs are taken left to right and never overlap: "\r\r\n\n" loses only its middle pair,
    // leaving a lone CR and a lone LF.
    if (text.compare(i, 2, "\r\n") == 0) {
      ++i;
    } else {
      cleaned += text[i];
    }
  }
  // Tabs and blanks are removed after the pair pass, so the CR and LF of "\r \n" or "\r\t\n" end
  // up adjacent but stay as characters.
  std::erase(cleaned, '\t');
  std::erase(cleaned, ' ');
  Decoded result;
  if (cleaned.size() % 4 != 0) {
    result.reports.push_back(kBadLength);
    return result;
  }
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // count starts at three bytes, and each '=' removes one; four pads make it -1.
  for (std::size_t i = 0; i < cleaned.size(); i += 4) {
    int count = 3;
    long value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      long v = 0;
      if (cleaned[i + j] == '=') {
        --count;
      } else {
        const auto pos = alphabet.find(cleaned[i + j]);
        if (pos == std::string::npos) {
          result.reports.push_back(kBadCharacter);
          result.bytes.clear();
          // A bad character drops all bytes decoded so far: "TWFuTWFuTW-u" gives nothing.
          return result;
        }
        v = static_cast<long>(pos);
      }
      // Builds the 24-bit group with '=' as zero. "T=WF" is 19, 0, 22, 5, so value is 4982149 =
      // 0x4C0585, and count 2 keeps "\x4C\x05".
      value = value * 64 + v;
    }
    // "====" leaves count at -1: the group is reported and skipped, and decoding goes on.
    if (count < 0) {
      result.reports.push_back(kFourPads);
      continue;
    }
    const std::string three = {static_cast<char>(value / 65536), static_cast<char>(value / 256 % 256),
                               static_cast<char>(value % 256)};
    // Keeps only the first count bytes, so "T===" keeps none.
    result.bytes += three.substr(0, static_cast<std::size_t>(count));
  }
  return result;
}

class Base64DecodeTest : public test::SimdTest {};

// Needs a base64 command on the path. 1,000,003 mod 3 is 1, so the encoding ends in a group with
// two pads.
TEST_P(Base64DecodeTest, LongInputMatchesCoreutils) {
  // Encoded by an independent encoder (coreutils), line-wrapped at 76 and
  // turned into CR LF lines as in a message.
  test::TempDir temp;
  const std::string bytes = test::RandomBytes(1'000'003, 7);
  const std::string raw = temp.WriteFile("raw.bin", bytes);
  const std::string command = "base64 -w 76 < '" + raw + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string encoded;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        encoded += '\r';
      }
      encoded += buffer[i];
    }
  }
  // pclose returns the command's exit status; zero means base64 succeeded.
  ASSERT_EQ(::pclose(pipe), 0);
  ASSERT_GT(encoded.size(), bytes.size());

  test::ReportRecorder reports;
  EXPECT_TRUE(Base64Decode(encoded) == bytes);
  EXPECT_TRUE(reports.texts().empty());
}

// Widths 4 and 1000 give one group per line or one line in all, while 73 and 77 are not multiples
// of four, so groups straddle line breaks. Sizes 0 to 3 give an empty body, two pads, one pad and
// a whole group. At width 76, 57 bytes fill one line and 58 or 59 spill over.
TEST_P(Base64DecodeTest, CleanInputOfEveryWidthAndPaddingMatchesTheSource) {
  for (const std::size_t width : {4u, 64u, 73u, 76u, 77u, 1000u}) {
    for (const std::size_t size : {0u, 1u, 2u, 3u, 57u, 58u, 59u, 4097u}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", size " + std::to_string(size));
      const std::string bytes = test::RandomBytes(size, static_cast<unsigned>(width * 131 + size));
      test::ReportRecorder reports;
      EXPECT_TRUE(Base64Decode(test::Base64Lines(bytes, "\r\n", width)) == bytes);
      EXPECT_TRUE(reports.texts().empty());
    }
  }
}

// Seed 11 makes the 400 rounds repeatable. Each round inserts one to three damages, anywhere from
// the start to the end, into text of up to 299 bytes wrapped at widths of 4 to 83. ReferenceDecode
// gives the expected bytes and reports.
TEST_P(Base64DecodeTest, DamagedInputAgreesWithTheGroupRules) {
  // Every damage lands somewhere in a clean body, so the fast path has to
  // hand over to the group rules at that point and give their answer.
  const std::vector<std::string> damages = {"=", "==",   "====", " ",    "\t",     "\n",       "\r",
                                            "-", "\r\n", "A",    "\x80", "\r\r\n", "====\r\n", "AB=C"};
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    const std::size_t width = 4 + random() % 80;
    std::string text =
        test::Base64Lines(test::RandomBytes(random() % 300, static_cast<unsigned>(round)), "\r\n", width);
    const int hits = 1 + static_cast<int>(random() % 3);
    for (int h = 0; h < hits; ++h) {
      const std::string& damage = damages[random() % damages.size()];
      text.insert(random() % (text.size() + 1), damage);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const Decoded expected = ReferenceDecode(text);
    test::ReportRecorder reports;
    EXPECT_TRUE(Base64Decode(text) == expected.bytes);
    EXPECT_EQ(reports.texts(), expected.reports);
  }
}

class TryBase64DecodeTest : public test::SimdTest {};

// A body of only line breaks gives an engaged empty string, while rejected input gives nullopt.
// "TWFu====" is kept along with its report, so there are three reports in all: length, character
// and four pads.
TEST_P(TryBase64DecodeTest, TellsARejectionFromAnEmptyBody) {
  test::ReportRecorder reports;
  EXPECT_EQ(TryBase64Decode("\r\n\r\n"), std::optional<std::string>(""));
  EXPECT_EQ(TryBase64Decode("TWF"), std::nullopt);
  EXPECT_EQ(TryBase64Decode("TW*u"), std::nullopt);
  EXPECT_EQ(TryBase64Decode("TWFu===="), std::optional<std::string>("Man"));
  EXPECT_EQ(reports.texts().size(), 3u);
}

// Feeds each chunk in order, then Finish flushes whatever is left.
std::string StreamDecode(const std::vector<std::string>& chunks) {
  Base64StreamDecoder decoder;
  std::string out;
  for (const auto& chunk : chunks) {
    decoder.Decode(chunk, out);
  }
  decoder.Finish(out);
  return out;
}

class StreamDecoderTest : public test::SimdTest {};

// The stream decoder skips every byte outside the alphabet, lone line breaks included. It lets
// data follow a padded group and keeps the whole bytes of a cut last group.
TEST_P(StreamDecoderTest, IsLenient) {
  struct Case {
    const char* input;
    std::string expected;
  };
  const Case cases[] = {
      {"TWFu", "Man"},      {"TW\nFu\r\n", "Man"},
      {"TW-F*u !", "Man"},  {"TWE=", "Ma"},
      {"TQ==TWFu", "MMan"}, {"TWE=\r\nTQ==\r\n", "MaM"},
      {"TWE", "Ma"},    // unfinished at the end: its whole bytes
      {"TWFuT", "Man"}, // a single left-over character gives nothing
      {"====", ""},         {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(StreamDecode({c.input}), c.expected);
  }
}

// Junk at offset 300 plus chunk sizes from 1 to 999 put chunk borders inside groups and inside the
// junk.
TEST_P(StreamDecoderTest, ChunkBordersDoNotMatter) {
  const std::string bytes = test::RandomBytes(1000, 3);
  std::string text = test::Base64Lines(bytes);
  text.insert(300, "\n \t");
  for (std::size_t size : {1u, 2u, 3u, 5u, 7u, 64u, 999u}) {
    SCOPED_TRACE(size);
    std::vector<std::string> chunks;
    for (std::size_t i = 0; i < text.size(); i += size) {
      chunks.push_back(text.substr(i, size));
    }
    EXPECT_TRUE(StreamDecode(chunks) == bytes);
  }
}

// The "TWE" left over from the first body must not leak into the second after Finish.
TEST_P(StreamDecoderTest, ServesAnotherBodyAfterFinish) {
  Base64StreamDecoder decoder;
  std::string first;
  decoder.Decode("TWE", first);
  decoder.Finish(first);
  std::string second;
  decoder.Decode("TWFu", second);
  decoder.Finish(second);
  EXPECT_EQ(first, "Ma");
  EXPECT_EQ(second, "Man");
}

INSTANTIATE_TEST_SUITE_P(Simd, Base64DecodeTest, test::EachSimd(), test::SimdTestName);
INSTANTIATE_TEST_SUITE_P(Simd, TryBase64DecodeTest, test::EachSimd(), test::SimdTestName);
INSTANTIATE_TEST_SUITE_P(Simd, StreamDecoderTest, test::EachSimd(), test::SimdTestName);

} // namespace
} // namespace pw::extract::decode
