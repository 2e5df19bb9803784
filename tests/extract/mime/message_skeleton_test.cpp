// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/message_skeleton.h"

#include <cctype>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

#include "extract/mime/base64_lines.h"
#include "support/simd_choice.h"
#include "support/skeleton_feeding.h"
#include "support/temp_dir.h"

namespace pw::extract::mime {
namespace {

// The plain rule, one byte at a time.
std::size_t NaiveFirstStray(const std::string& text) {
  // Reference rule: a byte is stray when it is not a letter or digit, '+', '/', '=', CR or LF, or
  // when it is a CR or LF that opens a line (at index 0 or right after an LF), which marks an
  // empty line. For "QUJD\r\n\r\nREVG" the LF at 5 makes index 6 open a line, so its CR gives 6.
  // With no stray, the size comes back.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool body = std::isalnum(c) || c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n';
    const bool startsLine = i == 0 || text[i - 1] == '\n';
    if (!body || (startsLine && (c == '\r' || c == '\n'))) {
      return i;
    }
  }
  return text.size();
}

// Turns the pointer that FirstStrayByte returns into an index. The cases expect the end pointer
// when nothing is stray, so an empty text gives 0 and a clean text gives its size.
std::size_t FirstStray(const std::string& text) {
  return static_cast<std::size_t>(FirstStrayByte(text.data(), text.data() + text.size()) - text.data());
}

// Instantiated with test::EachSimd() at the end, so every case below runs once for each SIMD
// choice that it yields.
class FirstStrayByteTest : public test::SimdTest {};

TEST_P(FirstStrayByteTest, AgreesWithTheByteByByteRule) {
  // Pairs of text and expected index. The 70-'A' case puts the '-' of a delimiter at 72. The
  // 31-'A' case puts an empty line across the first 32-byte edge: the LF at 31 is fine, but the LF
  // at 32 opens a line. "QUJD=\r\nREVG==\r\n" has no stray, so its size 15 is expected.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"QUJD\r\nREVG\r\n", 12},
      {"\r\nQUJD", 0},
      {"QUJD\r\n\r\nREVG", 6},
      {"QUJD\n\nREVG", 5},
      {"QUJD REVG", 4},
      {"QUJD:REVG", 4},
      {"QUJD=\r\nREVG==\r\n", 15},
      {std::string(40, 'A') + "-" + std::string(40, 'A'), 40},
      {std::string(70, 'A') + "\r\n--b\r\n", 72},
      {std::string(31, 'A') + "\n\n", 32},
      {std::string(200, 'z') + "\x80", 200},
  };
  for (const auto& [text, expected] : cases) {
    // Only the first 60 bytes go into the trace, so failures on the long cases stay readable.
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EQ(FirstStray(text), expected);
  }
  // Random texts over a few telling bytes, so strays fall on every lane of
  // the 32-byte steps and on their edges.
  std::mt19937 random(7);
  // Mostly 'A' so runs of body bytes are long, with CR and LF mixed in so random empty lines also
  // exercise the line-start rule.
  const std::string body = "AAAAAAAAAAAAAAAAAAAAZaz09+/=\r\n";
  // The NUL is appended on its own because a literal taken as a C string would end at it.
  const std::string stray = std::string("-: \xC3@`[{,.>\x7F\x1F") + '\0';
  for (int round = 0; round < 20000; ++round) {
    // Lengths 0 to 119 range from texts shorter than one 32-byte step up to nearly four steps.
    std::string text(random() % 120, 'A');
    // Either 0, 1 or 2. Each byte comes from the stray set with chance strays/64, so about a third
    // of the texts have no stray and must give their full size.
    const unsigned strays = random() % 3;
    for (auto& c : text) {
      c = random() % 64 < strays ? stray[random() % stray.size()] : body[random() % body.size()];
    }
    // ASSERT stops the loop at the first disagreement and prints the whole text.
    ASSERT_EQ(FirstStray(text), NaiveFirstStray(text)) << text;
  }
}

/// Distinct Base64 lines of 76 characters.
std::string Base64Line(int index, const std::string& lineBreak = "\r\n") {
  // "L" plus the index, padded with 'Q' to 76 characters, then the break. With CRLF each line is
  // 78 bytes, every byte is a Base64 character, and no two indexes give the same line.
  std::string line = "L" + std::to_string(index);
  line.resize(76, 'Q');
  return line + lineBreak;
}

// Lines first to first+count-1 joined together; Lines(0, 2000) with CRLF is 2000 × 78 = 156,000
// bytes.
std::string Lines(int first, int count, const std::string& lineBreak = "\r\n") {
  std::string run;
  for (int i = first; i < first + count; ++i) {
    run += Base64Line(i, lineBreak);
  }
  return run;
}

/// Feeds `text` in pieces of whole lines cut after about `piece` bytes.
std::optional<MessageSkeleton> Build(const std::string& text, std::size_t piece, LongRunSink* sink,
                                     std::uint64_t firstOffset = 0, std::size_t maxText = 1 << 20) {
  // firstOffset is the file offset of the text's first byte, and maxText is the most skeleton text
  // kept. Finish gives no skeleton past that limit, as GivesUpPastTheMostTextKept shows.
  SkeletonBuilder builder(firstOffset, maxText, sink);
  test::FeedInLinePieces(builder, text, piece);
  return builder.Finish();
}

class SkeletonBuilderTest : public test::SimdTest {};

TEST_P(SkeletonBuilderTest, LeavesOutTheInsideOfLongRunsOnly) {
  const std::string head = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string longRun = Lines(0, 2000); // 156,000 bytes
  const std::string middle = "\r\n--b\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  const std::string shortRun = Lines(5000, 20);
  const std::string tail = "--b--\r\n";
  // middle starts with a CRLF that longRun already ends with, so substr(2) drops it.
  const std::string text = head + longRun + middle.substr(2) + shortRun + tail;
  // Piece sizes range from single bytes to the whole text at once: the skeleton and the run must
  // not depend on where the pieces are cut.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{4096}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    test::RecordingRunSink sink;
    const auto skeleton = Build(text, piece, &sink, 10);
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->text, head + Base64Line(0) + Base64Line(1999) + middle.substr(2) + shortRun + tail);
    // Offsets before the join stay, those after it move by the lines left out.
    const std::uint64_t lastLine = head.size() + Base64Line(0).size();
    EXPECT_EQ(skeleton->FileOffset(5), 15u);
    EXPECT_EQ(skeleton->FileOffset(lastLine - 1), 10 + lastLine - 1);
    EXPECT_EQ(skeleton->FileOffset(lastLine), 10 + head.size() + longRun.size() - 78);
    EXPECT_EQ(skeleton->FileOffset(skeleton->text.size()), 10 + text.size());
    // The sink gets the long run whole, and only it.
    ASSERT_EQ(sink.runs.size(), 1u);
    // start is the file offset of the run's first line, end is the offset past its last CRLF, and
    // textEnd is the same offset without that CRLF.
    EXPECT_EQ(sink.runs[0].start, 10 + head.size());
    EXPECT_EQ(sink.runs[0].bytes, longRun);
    EXPECT_EQ(sink.runs[0].end, 10 + head.size() + longRun.size());
    EXPECT_EQ(sink.runs[0].textEnd, sink.runs[0].end - 2);
  }
}

// The breakers are an empty line, a delimiter, a header, a line with a space, and a 5,000-byte
// line made only of Base64 characters, which ends a run by its length alone.
TEST_P(SkeletonBuilderTest, AnythingButBase64LinesEndsARun) {
  // Each breaker splits 3,000 lines in two long runs; the breaker stays.
  for (const std::string& breaker : std::vector<std::string>{"\r\n", "--b\r\n", "Content-Type: text/plain\r\n",
                                                             "QUJD REVG\r\n", std::string(5000, 'Q') + "\r\n"}) {
    SCOPED_TRACE(breaker.substr(0, 30));
    const std::string text = Lines(0, 1500) + breaker + Lines(1500, 1500);
    test::RecordingRunSink sink;
    const auto skeleton = Build(text, 8192, &sink);
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->text, Base64Line(0) + Base64Line(1499) + breaker + Base64Line(1500) + Base64Line(2999));
    ASSERT_EQ(sink.runs.size(), 2u);
    EXPECT_EQ(sink.runs[0].bytes, Lines(0, 1500));
    EXPECT_EQ(sink.runs[1].bytes, Lines(1500, 1500));
    // firstOffset is 0, so the second run starts where the first run and the breaker end.
    EXPECT_EQ(sink.runs[1].start, Lines(0, 1500).size() + breaker.size());
  }
}

TEST_P(SkeletonBuilderTest, LinesWithLineFeedsOnlyAndAFinalLineWithoutOne) {
  std::string text = Lines(0, 1000, "\n") + "QUJD";
  test::RecordingRunSink sink;
  const auto skeleton = Build(text, 1000, &sink);
  ASSERT_TRUE(skeleton);
  // A last line without its break still belongs to the run and is kept as the run's last line.
  // With no break to strip, textEnd and end both equal the text size.
  EXPECT_EQ(skeleton->text, Base64Line(0, "\n") + "QUJD");
  ASSERT_EQ(sink.runs.size(), 1u);
  EXPECT_EQ(sink.runs[0].bytes, text);
  EXPECT_EQ(sink.runs[0].textEnd, text.size());
  EXPECT_EQ(sink.runs[0].end, text.size());
}

// Every line holds spaces, so none can be Base64 and the whole text is kept. A limit equal to its
// size is enough; one byte less gives up.
TEST_P(SkeletonBuilderTest, GivesUpPastTheMostTextKept) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "Line " + std::to_string(i) + " of plain words.\r\n";
  }
  EXPECT_TRUE(Build(text, 512, nullptr, 0, text.size()));
  EXPECT_FALSE(Build(text, 512, nullptr, 0, text.size() - 1));
}

class ReadSkeletonTest : public test::TempDirTest, public ::testing::WithParamInterface<test::Simd> {
private:
  // Built from the parameter when the fixture is made, so the SIMD choice holds for the whole
  // test.
  test::SimdChoice m_choice{GetParam()};
};

TEST_P(ReadSkeletonTest, ReadsFromTheSkipAndAddsTheMissingLineBreak) {
  // A line longer than the reading buffer, a long run, a last line without
  // its line break.
  const std::string skipped = " blank start\r\n";
  const std::string huge = "X-Long: " + std::string(300000, 'a') + "\r\n\r\n";
  // The 300,000-byte header line is longer than the reading buffer, and the last line "--b--" has
  // no break.
  const std::string text = skipped + huge + Lines(0, 3000) + "--b--";
  const std::string path = m_temp.WriteFile("m.eml", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  test::RecordingRunSink sink;
  // Reads from offset skipped.size(), adds "\r\n" where the last line lacks one, and keeps at most
  // 1 MiB of text. The second read allows only 1000 bytes, fewer than the huge header line, and
  // must give nothing.
  const auto skeleton = ReadSkeleton(fd, skipped.size(), "\r\n", 1 << 20, &sink, path);
  const auto tooSmall = ReadSkeleton(fd, skipped.size(), "\r\n", 1000, nullptr, path);
  ::close(fd);
  ASSERT_TRUE(skeleton);
  EXPECT_FALSE(tooSmall);
  EXPECT_EQ(skeleton->text, huge + Base64Line(0) + Base64Line(2999) + "--b--\r\n");
  // The skeleton starts at the skip, so its index 0 maps to file offset skipped.size().
  EXPECT_EQ(skeleton->FileOffset(0), skipped.size());
  ASSERT_EQ(sink.runs.size(), 1u);
  EXPECT_EQ(sink.runs[0].start, skipped.size() + huge.size());
  EXPECT_EQ(sink.runs[0].bytes, Lines(0, 3000));
}

INSTANTIATE_TEST_SUITE_P(Simd, FirstStrayByteTest, test::EachSimd(), test::SimdTestName);
INSTANTIATE_TEST_SUITE_P(Simd, SkeletonBuilderTest, test::EachSimd(), test::SimdTestName);
INSTANTIATE_TEST_SUITE_P(Simd, ReadSkeletonTest, test::EachSimd(), test::SimdTestName);

} // namespace
} // namespace pw::extract::mime
