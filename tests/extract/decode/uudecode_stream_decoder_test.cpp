// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/uudecode_stream_decoder.h"

#include <gtest/gtest.h>

namespace pw::extract::decode {
namespace {

std::string DecodeInPieces(std::string_view encoded, std::size_t piece) {
  UudecodeStreamDecoder decoder;
  std::string out;
  for (std::size_t at = 0; at < encoded.size(); at += piece) {
    decoder.Decode(encoded.substr(at, piece), out);
  }
  decoder.Finish(out);
  return out;
}

TEST(UudecodeStreamDecoderTest, DecodesBetweenBeginAndEndWhateverThePieces) {
  const std::string encoded = "preamble line\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\nafter the end\r\n";
  for (std::size_t piece : {1u, 2u, 5u, 1000u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(DecodeInPieces(encoded, piece), "Cat");
  }
}

TEST(UudecodeStreamDecoderTest, LinesShortOfTrailingBlanksDecodeAsZeros) {
  // "AB" followed by four zero bytes: the encoder wrote trailing blanks,
  // which a relay stripped.
  EXPECT_EQ(DecodeInPieces("begin 644 z\n&04(\nend\n", 3), std::string("AB\0\0\0\0", 6));
  // Blanks and backquotes both stand for zero.
  EXPECT_EQ(DecodeInPieces("begin 644 z\n#    \n#````\nend\n", 4), std::string(6, '\0'));
}

TEST(UudecodeStreamDecoderTest, NoBeginLineGivesNothing) { EXPECT_EQ(DecodeInPieces("#0V%T\nend\n", 100), ""); }

TEST(UudecodeStreamDecoderTest, TellsABodyThatStopsBeforeItsEndLine) {
  struct Case {
    const char* encoded;
    bool unfinished;
  };
  const Case cases[] = {
      {"begin 644 c\r\n#0V%T\r\nend\r\n", false},
      {"begin 644 c\n#0V%T\nend", false}, // the end line without its line break
      {"begin 644 c\n#0V%T\nend  \nmore text\n", false},
      {"no uuencode here\n", false},
      {"begin 644 c\n#0V%T\n", true},
      {"begin 644 c\n#0V%T\n`\n", true},
      {"begin 644 c\n#0V", true},       // cut inside a line
      {"begin 644 c\n#0V%T\nen", true}, // cut inside the end line
      {"begin 644 c", true},            // nothing after the begin line
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {1u, 4u, 1000u}) {
      SCOPED_TRACE(std::string(c.encoded) + ", pieces of " + std::to_string(piece));
      UudecodeStreamDecoder decoder;
      std::string out;
      const std::string_view encoded = c.encoded;
      for (std::size_t at = 0; at < encoded.size(); at += piece) {
        decoder.Decode(encoded.substr(at, piece), out);
      }
      EXPECT_EQ(decoder.Unfinished(), c.unfinished);
      decoder.Finish(out);
      EXPECT_FALSE(decoder.Unfinished()) << "Finish starts a new body";
    }
  }
}

} // namespace
} // namespace pw::extract::decode
