// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/from_unescaper.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pw::extract::mailbox {
namespace {

// Tests FromUnescaper, which takes one '>' off a quoted "From " line at a line start. Text is
// given through repeated Feed calls, then Finish, and all output is appended to one string.
// Unescape runs one unescaper over a list of pieces. Every case is checked whole and at every cut
// into two and three pieces, so a quote run or a "From " split across pieces must give the same
// result. Two more tests check a quote run longer than many pieces, and that Finish makes the next
// Feed start at a line start.
std::string Unescape(const std::vector<std::string_view>& pieces) {
  FromUnescaper unescaper;
  std::string out;
  for (const std::string_view piece : pieces) {
    unescaper.Feed(piece, out);
  }
  unescaper.Finish(out);
  return out;
}

struct UnescapeCase {
  std::string text;
  std::string expected;
};

const std::vector<UnescapeCase> kCases = {
    {">From x\n", "From x\n"},
    {">>From x\n", ">From x\n"},
    {">>>From x\r\n", ">>From x\r\n"},
    {"From x\n", "From x\n"},       // an unquoted line is not touched
    {"a >From x\n", "a >From x\n"}, // not at a line start
    {"x\n>From y\n>>From z\n", "x\nFrom y\n>From z\n"},
    {">Fro\nm x\n", ">Fro\nm x\n"},
    {"> From x\n", "> From x\n"},
    {">from x\n", ">from x\n"},
    {">From\n", ">From\n"}, // no space after From
    {">From", ">From"},     // the text ends inside the match
    {">From ", "From "},
    {">>>>\n>\n", ">>>>\n>\n"},
    {">", ">"},
    {"\n>From a", "\nFrom a"},
    {">From a\n>From b", "From a\nFrom b"},
    {"abc>From x\n>From y", "abc>From x\nFrom y"},
    {">>\n>From \n", ">>\nFrom \n"},
    {"", ""},
};

TEST(FromUnescaper, TakesOneQuoteOffQuotedFromLinesWhereverThePiecesEnd) {
  for (const UnescapeCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Unescape({c.text}), c.expected);
    // Every way of cutting the text in two and in three.
    const std::string_view text = c.text;
    // i runs up to text.size() inclusive, so an empty first or last piece is fed as well; j starts
    // at i, so the middle piece can be empty.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      EXPECT_EQ(Unescape({text.substr(0, i), text.substr(i)}), c.expected) << "cut at " << i;
      for (std::size_t j = i; j <= text.size(); ++j) {
        EXPECT_EQ(Unescape({text.substr(0, i), text.substr(i, j - i), text.substr(j)}), c.expected)
            << "cut at " << i << " and " << j;
      }
    }
  }
}

TEST(FromUnescaper, CountsALongRunOfQuotesInsteadOfKeepingIt) {
  // Only the first run is followed by "From ", so only it loses one quote; the second run ends at
  // a line break and is kept whole.
  const std::string quotes(100000, '>');
  std::vector<std::string_view> pieces;
  const std::string text = quotes + "From x\n" + quotes + "\n";
  // The 100000 quotes span about 25 pieces of 4096 bytes, so the run never arrives in one Feed.
  for (std::size_t at = 0; at < text.size(); at += 4096) {
    pieces.push_back(std::string_view(text).substr(at, 4096));
  }
  EXPECT_EQ(Unescape(pieces), quotes.substr(1) + "From x\n" + quotes + "\n");
}

TEST(FromUnescaper, StartsOverAtALineStartAfterFinish) {
  FromUnescaper unescaper;
  std::string out;
  unescaper.Feed("text without an end", out);
  unescaper.Finish(out);
  // The expected output shows this ">From" counted as a line start although the earlier text had
  // no line break; Finish is what brings that about.
  unescaper.Feed(">From x\n", out);
  unescaper.Finish(out);
  EXPECT_EQ(out, "text without an endFrom x\n");
}

} // namespace
} // namespace pw::extract::mailbox
