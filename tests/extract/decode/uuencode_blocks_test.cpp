// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/uuencode_blocks.h"

#include <gtest/gtest.h>

#include "extract/decode/uudecode_stream_decoder.h"
#include "support/mime_text.h"

namespace pw::extract::decode {
namespace {

/// What a test expects of one block: its name, the text of its lines and
/// what it decodes to.
struct ExpectedBlock {
  std::string name;
  std::string text;
  std::string decoded;
  // True when the block closed on its own end line.
  bool ended = true;
  // True only when the text itself ran out before an end line. A prose line or a new begin line
  // ends a block with both flags false.
  bool cutShort = false;
};

struct Case {
  const char* label;
  std::string text;
  std::vector<ExpectedBlock> blocks;
};

// Feeds the pieces in order and calls Finish before reading the blocks, whose begin and end are
// offsets into the whole text.
std::vector<UuencodeBlock> ScanInPieces(std::string_view text, std::size_t piece) {
  UuencodeBlockScanner scanner;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    scanner.Feed(text.substr(at, piece));
  }
  scanner.Finish();
  return scanner.blocks();
}

std::string Decode(std::string_view text) {
  UudecodeStreamDecoder decoder;
  std::string out;
  decoder.Decode(text, out);
  decoder.Finish(out);
  return out;
}

const std::string kCat = "begin 644 cat.txt\n#0V%T\n`\nend\n";
// kCat decodes to "Cat" and kDog to "dog"; kDog shows that the four-digit mode 0600 is accepted.
const std::string kDog = "begin 0600 dog.bin\n#9&]G\n`\nend\n";

// A mode of two or five digits, or one with a non-octal digit, starts no block. So does a first
// line shorter than its length character announces, or prose after a begin line. An empty name is
// allowed, and a trailing blank line after an unended block is left out of its text.
std::vector<Case> Cases() {
  const std::string big = test::RandomBytes(1000, 7);
  const std::string bigText = test::UuencodeLines(big, "big file.zip", "\r\n") + "end\r\n";
  return {
      {"OneBlockBetweenProse", "Hello,\nthe file:\n\n" + kCat + "\nRegards\n", {{"cat.txt", kCat, "Cat"}}},
      {"TwoBlocksInOrder",
       "Two files:\n" + kCat + "and\n" + kDog,
       {{"cat.txt", kCat, "Cat"}, {"dog.bin", kDog, "dog"}}},
      {"BlocksBackToBack", kCat + kDog, {{"cat.txt", kCat, "Cat"}, {"dog.bin", kDog, "dog"}}},
      {"CrLfLinesAndALongerFile", "Attached:\r\n" + bigText + "Bye\r\n", {{"big file.zip", bigText, big}}},
      {"BeginInProse",
       "We begin 644 tests today.\nbegin 644 reasons why\nWe are late.\nbegin 644 x\n\n#0V%T\nend\n",
       {}},
      {"ModeOfTwoOrFiveDigitsOrNotOctal",
       "begin 64 a\n#0V%T\nend\nbegin 64444 b\n#0V%T\nend\nbegin 648 c\n#0V%T\nend\n",
       {}},
      {"FirstLineShorterThanItAnnounces", "begin 644 a\nM0V%T\nend\n", {}},
      {"NoNameAfterTheMode", "begin 644 \n#0V%T\n`\nend\n", {{"", "begin 644 \n#0V%T\n`\nend\n", "Cat"}}},
      {"EndLineMissingAtTheEndOfTheText",
       "text\nbegin 644 cut.bin\n#0V%T\n#0V%T\n\n",
       {{"cut.bin", "begin 644 cut.bin\n#0V%T\n#0V%T\n", "CatCat", false, true}}},
      {"EndLineWithoutLineBreak", "begin 644 c\n#0V%T\nend", {{"c", "begin 644 c\n#0V%T\nend", "Cat"}}},
      {"ProseAfterAnUnendedBlock",
       "begin 644 c\n#0V%T\n`\nThanks, Bob\n",
       {{"c", "begin 644 c\n#0V%T\n`\n", "Cat", false, false}}},
      {"ABeginLineEndsTheBlockBeforeIt",
       "begin 644 c\n#0V%T\n" + kDog,
       {{"c", "begin 644 c\n#0V%T\n", "Cat", false, false}, {"dog.bin", kDog, "dog"}}},
      {"NoText", "", {}},
  };
}

// Piece sizes run from 1 up to a 1 MiB piece that takes the whole text; the offsets are checked to
// be in range before slicing.
TEST(UuencodeBlocksTest, FindsEachBlockWithItsNameAndLinesWhateverThePieces) {
  for (const auto& c : Cases()) {
    for (std::size_t piece : {1u, 3u, 64u, 1u << 20}) {
      SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
      const auto blocks = ScanInPieces(c.text, piece);
      ASSERT_EQ(blocks.size(), c.blocks.size());
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        const auto& got = blocks[i];
        ASSERT_LE(got.begin, got.end);
        ASSERT_LE(got.end, c.text.size());
        const std::string_view text = std::string_view(c.text).substr(got.begin, got.end - got.begin);
        EXPECT_EQ(got.name, c.blocks[i].name);
        EXPECT_EQ(text, c.blocks[i].text);
        EXPECT_EQ(Decode(text), c.blocks[i].decoded);
        EXPECT_EQ(got.ended, c.blocks[i].ended);
        EXPECT_EQ(got.cutShort, c.blocks[i].cutShort);
      }
    }
  }
}

// The long line is 5002 bytes, so the block keeps only its first two lines and ends at offset 18.
// A 3000-character name keeps its begin line from starting a block at all.
TEST(UuencodeBlocksTest, LinesLongerThanKeptAreNoUuencode) {
  // A line far longer than any encoded one, inside a block, ends it; a
  // "begin" line of that length starts none.
  const std::string longLine = "M" + std::string(5000, 'A') + "\n";
  const auto blocks = FindUuencodeBlocks("begin 644 c\n#0V%T\n" + longLine + "end\n");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_FALSE(blocks[0].ended);
  EXPECT_EQ(blocks[0].end, std::string("begin 644 c\n#0V%T\n").size());
  EXPECT_TRUE(FindUuencodeBlocks("begin 644 " + std::string(3000, 'n') + "\n#0V%T\nend\n").empty());
}

} // namespace
} // namespace pw::extract::decode
