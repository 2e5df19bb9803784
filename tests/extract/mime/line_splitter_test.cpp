// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pw::extract::mime {
namespace {

/// A line as the visitor saw it, copied out of the splitter's piece.
struct Seen {
  std::string text;
  // File offset of the line's first byte.
  std::int64_t start;
  // Offset just past the line break, so next - start is the text length plus the break length: "a:
  // 1\r\n" at 100 gives 106.
  std::int64_t next;
  // Bytes in the line's own break: 1 for LF, 2 for CRLF.
  int lineBreak;
  // Break length of the line just before this one in the text, whether or not that line was
  // passed; 0 for the first line.
  int previousBreak;
  bool operator==(const Seen&) const = default;
};

// GoogleTest calls PrintTo to show a Seen in failure messages.
void PrintTo(const Seen& line, std::ostream* out) {
  *out << "{\"" << line.text << "\" " << line.start << ".." << line.next << " break " << line.lineBreak << " before "
       << line.previousBreak << "}";
}

/// The lines of `text` (at offset `start` of its file) handed over in
/// pieces of `piece` bytes; the visitor stops after `stopAfter` lines.
std::vector<Seen> Split(std::string_view text, std::int64_t start, bool dashLinesOnly, std::size_t piece,
                        std::size_t stopAfter = 1000) {
  std::vector<Seen> seen;
  // The visitor answers false once `stopAfter` lines are collected, which asks the splitter to
  // stop.
  const LineVisitor visit = [&](const TextLine& line) {
    seen.push_back({std::string(line.text), line.start, line.next, line.lineBreak, line.previousBreak});
    return seen.size() < stopAfter;
  };
  LineSplitter lines(start, dashLinesOnly, visit);
  // Feed returns false once the visitor has stopped, which ends the loop early; the whole loop
  // runs in its header.
  for (std::size_t at = 0; at < text.size() && lines.Feed(text.substr(at, piece)); at += piece) {
  }
  return seen;
}

struct SplitCase {
  const char* name;
  std::string text;
  bool dashLinesOnly;
  std::vector<Seen> expected;
};

// Only the case name is printed, so a failure does not dump the long texts.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, GivesTheSameLinesWhateverThePieces) {
  // In memory the text comes in one piece; read from a file, in pieces
  // whose borders fall anywhere, also inside a CR LF.
  const auto& c = GetParam();
  // Every piece size from 1 up to one past the text length, so piece borders fall at every
  // position, including between a CR and its LF; the largest sizes feed the whole text at once.
  for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    EXPECT_EQ(Split(c.text, 100, c.dashLinesOnly, piece), c.expected);
  }
}

// kLong is five bytes longer than the head, and kHead is exactly the head.
const std::string kLong(kLineHeadBytes + 5, 'L');
const std::string kHead(kLineHeadBytes, 'L');

// A line is passed only once its break is seen, so a final line without a break is never passed. A
// lone CR stays inside the line's text. A long line's text is cut to its head, while `next` still
// counts the whole line. The CrLfRightAfterTheHead case writes 1024 as the head length. With dash
// lines only, other lines are skipped but still counted in the offsets, so "--b" starts at 115.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineSplitterTest,
    ::testing::Values(SplitCase{"CrLf",
                                "a: 1\r\n\r\nbody\r\n",
                                false,
                                {{"a: 1", 100, 106, 2, 0}, {"", 106, 108, 2, 2}, {"body", 108, 114, 2, 2}}},
                      SplitCase{"LastLineWithoutBreakIsNotPassed", "x\ny", false, {{"x", 100, 102, 1, 0}}},
                      SplitCase{"MixedBreaksAndACrInsideALine",
                                "a\rb\n\r\nc\n",
                                false,
                                {{"a\rb", 100, 104, 1, 0}, {"", 104, 106, 2, 1}, {"c", 106, 108, 1, 2}}},
                      SplitCase{"LongLineGivesItsHead",
                                kLong + "\r\nz\n",
                                false,
                                {{kHead, 100, 100 + static_cast<std::int64_t>(kLong.size()) + 2, 2, 0},
                                 {"z", 100 + static_cast<std::int64_t>(kLong.size()) + 2,
                                  100 + static_cast<std::int64_t>(kLong.size()) + 4, 1, 2}}},
                      SplitCase{"CrLfRightAfterTheHead", kHead + "\r\n", false, {{kHead, 100, 100 + 1024 + 2, 2, 0}}},
                      SplitCase{"DashLinesOnly",
                                "-first\nAB-CD\n\r\n--b\r\nx-\n--b--\n",
                                true,
                                {{"-first", 100, 107, 1, 0}, {"--b", 115, 120, 2, 2}, {"--b--", 123, 129, 1, 1}}},
                      SplitCase{"NoDashLines", "QUJD\nREVG-\n", true, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& test) { return test.param.name; });

TEST(LineSplitterStopTest, AVisitorThatStopsEndsTheScan) {
  for (std::size_t piece = 1; piece <= 12; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    // The visitor stops after two lines, so c and d are never passed, even when a single piece
    // already holds them.
    EXPECT_EQ(Split("a\nb\nc\nd\n", 0, false, piece, 2), (std::vector<Seen>{{"a", 0, 2, 1, 0}, {"b", 2, 4, 1, 1}}));
  }
}

} // namespace
} // namespace pw::extract::mime
