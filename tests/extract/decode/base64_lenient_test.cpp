// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/base64_lenient.h"

#include <gtest/gtest.h>

#include "support/simd_choice.h"

namespace pw::extract::decode {
namespace {

struct Base64Case {
  const char* name;
  std::string encoded;
  std::string decoded;
};

// Each Base64Case runs once per SIMD choice from test::EachSimd, as the Combine at the
// instantiation pairs them; TestCase() returns the case.
class Base64StreamDecoderTest : public test::SimdCasesTest<Base64Case> {};

// Splits at every position from 0 to the full size, both ends included, so an empty first or
// second piece is covered; Finish must flush a trailing partial group the same way each time.
TEST_P(Base64StreamDecoderTest, DecodesWholeAndInEveryTwoPieces) {
  const auto& c = TestCase();
  EXPECT_EQ(DecodeBase64Text(c.encoded), c.decoded);
  // The stream decoder must not depend on where the pieces of a body end.
  for (std::size_t split = 0; split <= c.encoded.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    Base64StreamDecoder decoder;
    std::string out;
    decoder.Decode(std::string_view(c.encoded).substr(0, split), out);
    decoder.Decode(std::string_view(c.encoded).substr(split), out);
    decoder.Finish(out);
    EXPECT_EQ(out, c.decoded);
  }
}

// KeepBase64Characters drops line breaks, blanks, tabs, '*' and '-', as checked below, and returns
// how many bytes it kept. DecodePackedInto writes into a raw buffer of DecodedRoom plus slack and
// returns the bytes made, so the second call continues at out + made. The result must match
// DecodeBase64Text on the unpacked text.
TEST_P(Base64StreamDecoderTest, PackedTextDecodesTheSame) {
  const auto& c = TestCase();
  // Long enough for the 32-byte steps of the packing, and split in two.
  const std::string encoded = c.encoded + "\r\n" + c.encoded + "\r\n" + c.encoded;
  std::string packed(encoded.size() + 8, '\0');
  packed.resize(KeepBase64Characters(encoded, packed.data()));
  EXPECT_EQ(packed.find_first_of("\r\n *\t-"), std::string::npos);
  // Splits at the start, a third of the way in, and the end.
  for (const std::size_t split : {std::size_t{0}, packed.size() / 3, packed.size()}) {
    Base64StreamDecoder decoder;
    std::string out(Base64StreamDecoder::DecodedRoom(packed.size()) + 8, '\0');
    std::size_t made = decoder.DecodePackedInto(std::string_view(packed).substr(0, split), out.data());
    made += decoder.DecodePackedInto(std::string_view(packed).substr(split), out.data() + made);
    out.resize(made);
    // Finish appends after the resize, so bytes from a partial final group land after the packed
    // output.
    decoder.Finish(out);
    EXPECT_EQ(out, DecodeBase64Text(encoded)) << "split at " << split;
  }
}

class Base64StreamDecoderEndTest : public test::SimdTest {};

// Unfinished is true only while one to three characters of a group are pending. Line breaks and
// skipped bytes leave that count alone, and a padded group closes it, wherever the split falls.
TEST_P(Base64StreamDecoderEndTest, TellsTextThatStopsInsideAGroupWhereverThePiecesEnd) {
  struct Case {
    const char* encoded;
    bool unfinished;
  };
  const Case cases[] = {
      {"", false},
      {"SGVs", false},
      {"SGVs\r\nbG8g\r\n", false},
      {"SGk=", false}, // a padded group is whole
      {"SGVsbA==\r\n", false},
      {"SGk=SGk=", false},
      {"SGk", true},             // three characters of a group
      {"SGVsbG", true},          // two
      {"SGVsb", true},           // one
      {"SGVs\r\nbG8\r\n", true}, // the line break does not close it
      {"SGk=SGk", true},         // padded blocks, the last one cut
      {"SGVs*-", false},         // skipped bytes add nothing
  };
  for (const auto& c : cases) {
    const std::string_view encoded = c.encoded;
    for (std::size_t split = 0; split <= encoded.size(); ++split) {
      SCOPED_TRACE(std::string(c.encoded) + " split at " + std::to_string(split));
      Base64StreamDecoder decoder;
      std::string out;
      decoder.Decode(encoded.substr(0, split), out);
      decoder.Decode(encoded.substr(split), out);
      EXPECT_EQ(decoder.Unfinished(), c.unfinished);
      decoder.Finish(out);
      EXPECT_FALSE(decoder.Unfinished()) << "Finish starts a new body";
    }
  }
}

// Crosses every body case with each SIMD choice; SimdCaseName names each pair.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Base64StreamDecoderTest,
    ::testing::Combine(
        ::testing::Values(Base64Case{"Plain", "SGVsbG8gd29ybGQ=", "Hello world"},
                          Base64Case{"LineBreaks", "SGVs\r\nbG8g\r\nd29y\r\nbGQh\r\n", "Hello world!"},
                          Base64Case{"PaddedChunks", "SGVsbG8=\r\nIHdvcmxk\r\nIQ==\r\n", "Hello world!"},
                          Base64Case{"PaddedChunksOnOneLine", "SGk=SGk=SGk=", "HiHiHi"},
                          Base64Case{"JunkSkipped", "SGV*sb G8\t-", "Hello"},
                          Base64Case{"LastGroupCutShort", "SGVsbG8gd29ybGQ", "Hello world"},
                          Base64Case{"LoneLastCharacterDropped", "SGVsb", "Hel"}, Base64Case{"Empty", "", ""},
                          Base64Case{
                              "AllBytes",
                              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
                              "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9"
                              "fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8"
                              "vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7"
                              "/P3+/w==",
                              [] {
                                // The expected bytes are 0 through 255 in order, matching the
                                // AllBytes text.
                                std::string all;
                                for (int i = 0; i < 256; ++i) {
                                  all += static_cast<char>(i);
                                }
                                return all;
                              }()}),
        test::EachSimd()),
    test::SimdCaseName<Base64Case>);
// The end test takes only the SIMD choice as its parameter.
INSTANTIATE_TEST_SUITE_P(Simd, Base64StreamDecoderEndTest, test::EachSimd(), test::SimdTestName);

} // namespace
} // namespace pw::extract::decode
