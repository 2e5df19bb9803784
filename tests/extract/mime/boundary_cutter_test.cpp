// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/boundary_cutter.h"

#include <gtest/gtest.h>

namespace pw::extract::mime {
namespace {

// Tests BoundaryCutter, which passes the bytes of a MIME part to a callback until a delimiter line
// of any of its boundaries appears. The line break before that delimiter is left out. Cut feeds
// the input in fixed-size pieces, stops as soon as Feed returns false, then calls Finish. Each
// case runs at every piece size from 1 byte to one past the input length. A further test requires
// a long line without breaks to reach the callback in many calls.
std::string Cut(const std::vector<std::string>& boundaries, std::string_view input, std::size_t piece) {
  std::string out;
  BoundaryCutter cutter(boundaries, [&](std::string_view bytes) { out.append(bytes); });
  // All the work is in the loop condition: a false result from Feed ends the loop, so bytes after
  // the delimiter are never fed.
  for (std::size_t at = 0; at < input.size() && cutter.Feed(input.substr(at, piece)); at += piece) {
  }
  cutter.Finish();
  return out;
}

struct CutCase {
  const char* name;
  std::vector<std::string> boundaries;
  std::string input;
  std::string expected;
};

class BoundaryCutterTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(BoundaryCutterTest, StopsBeforeTheLineBreakOfTheDelimiterWhateverThePieces) {
  const auto& c = GetParam();
  // A piece size of input.size() + 1 feeds the whole input at once.
  for (std::size_t piece = 1; piece <= c.input.size() + 1; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    EXPECT_EQ(Cut(c.boundaries, c.input, piece), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BoundaryCutterTest,
    ::testing::Values(CutCase{"CrLf", {"b"}, "Subject: x\r\n\r\nbody\r\n--b\r\nnext", "Subject: x\r\n\r\nbody"},
                      CutCase{"Lf", {"b"}, "a\n\nbody\n\n--b--\n", "a\n\nbody\n"},
                      CutCase{"ClosingDelimiterWithBlanks", {"b"}, "x\r\n--b-- \t\r\nepilogue", "x"},
                      CutCase{"InnerBoundaryIsContent",
                              {"outer"},
                              "--inner\r\nx\r\n--inner--\r\n--outer\r\n",
                              "--inner\r\nx\r\n--inner--"},
                      CutCase{"AnyEnclosingBoundaryEnds", {"inner", "outer"}, "x\n--outer--\n", "x"},
                      CutCase{"LongerBoundaryIsNoDelimiter", {"b"}, "x\n--bb\ny\n--b\n", "x\n--bb\ny"},
                      CutCase{"DelimiterWithTextAfterIsContent", {"b"}, "x\n--b text\ny\n--b\n", "x\n--b text\ny"},
                      CutCase{"NoDelimiterKeepsEverything", {"b"}, "x\r\ny\r\n", "x\r\ny\r\n"},
                      CutCase{"CrInsideALine", {"b"}, "a\rb\r\n--b\r\n", "a\rb"},
                      CutCase{"NoBoundaries", {}, "--b\nall\n", "--b\nall\n"}),
    [](const ::testing::TestParamInfo<CutCase>& test) { return test.param.name; });

TEST(BoundaryCutterLongLineTest, ALongLineIsPassedOnInPieces) {
  const std::string line(100000, 'A');
  std::size_t calls = 0;
  std::string out;
  BoundaryCutter cutter({"b"}, [&](std::string_view bytes) {
    ++calls;
    out.append(bytes);
  });
  // The line has no break, and the test requires its bytes to be passed on while feeding rather
  // than held until the line ends.
  for (std::size_t at = 0; at < line.size(); at += 4096) {
    cutter.Feed(std::string_view(line).substr(at, 4096));
  }
  // Feed returns false on the delimiter, and the CR LF before it never reaches the callback.
  EXPECT_TRUE(cutter.Feed("\r\n--b\r\n") == false);
  EXPECT_EQ(out, line);
  // The 100000 bytes arrive in 25 pieces, so more than 10 calls shows the bytes flowing out during
  // the line.
  EXPECT_GT(calls, 10u);
}

} // namespace
} // namespace pw::extract::mime
