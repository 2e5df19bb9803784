// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/rawtext/text_search.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace pw::extract::rawtext {
namespace {

// Checks the case-insensitive searches FindNoCase, FindLastNoCase and MarkerFinder, first against
// fixed cases and then against std::string find and rfind run on a copy of random text lowered by
// Lowered. Lowered folds only A to Z, so any other byte must match exactly, as the UTF-8 case also
// expects. MarkerFinder is built once per text and marker and is then asked the same start twice
// and finally asked from 0 again. So it must give the same answer as a fresh search even when a
// query repeats or goes backward.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

TEST(FindNoCase, IgnoresTheCaseOfLettersOnly) {
  EXPECT_EQ(FindNoCase("X: INLINE; y", ": inline;", 0), 1u);
  EXPECT_EQ(FindNoCase("Content-TYPE", "content", 0), 0u);
  EXPECT_EQ(FindNoCase("Content", "content", 1), kNotFound);
  EXPECT_EQ(FindNoCase("ab", "abc", 0), kNotFound);
  // A start equal to the text size leaves no room even for a one-byte marker, and a start well
  // past the end (9) gives kNotFound as well.
  EXPECT_EQ(FindNoCase("abc", "c", 3), kNotFound);
  EXPECT_EQ(FindNoCase("abc", "c", 9), kNotFound);
  // É is the bytes C3 89 and é is C3 A9, so only the é at offset 3 matches. É is not folded.
  EXPECT_EQ(FindNoCase("\xC3\x89t\xC3\xA9", "\xC3\xA9", 0), 3u); // other bytes compare exactly
  // "--" occurs at 0 and at 3, and the last one, 3, is returned.
  EXPECT_EQ(FindLastNoCase("--a--b", "--"), 3u);
  EXPECT_EQ(FindLastNoCase("x: BASE64 y: base64z", ": base64"), 11u);
  EXPECT_EQ(FindLastNoCase("CONTENTcontent", "content"), 7u);
  EXPECT_EQ(FindLastNoCase("-", "--"), kNotFound);
}

TEST(FindNoCase, AgreesWithAPlainSearchOnRandomText) {
  // A fixed seed keeps every run on the same texts.
  std::mt19937 random(5);
  const std::string letters = "cCoOnN-:eE tT\r";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // The length is 0 to 199, so the empty text is covered too.
    for (std::size_t i = random() % 200; i > 0; --i) {
      text += letters[random() % letters.size()];
    }
    const std::string lower = Lowered(text);
    for (const std::string marker : {"con", "--", ": t", "\r", "content", "c"}) {
      SCOPED_TRACE(text + " / " + marker);
      const auto last = lower.rfind(marker);
      EXPECT_EQ(FindLastNoCase(text, marker), last == std::string::npos ? kNotFound : last);
      MarkerFinder finder(text, marker);
      // Steps of 1 to 5 may pass size + 1, and the loop stops there, so at most one start past the
      // end is tried.
      for (std::size_t from = 0; from <= text.size() + 1; from += 1 + random() % 5) {
        // A start past the end is mapped to npos here explicitly, so the expectation does not
        // depend on what find does with it.
        const auto expected = from > text.size() ? std::string::npos : lower.find(marker, from);
        const auto want = expected == std::string::npos ? kNotFound : expected;
        EXPECT_EQ(FindNoCase(text, marker, from), want);
        EXPECT_EQ(finder.From(from), want);
        EXPECT_EQ(finder.From(from), want); // asked again
      }
      // Going back is answered too.
      EXPECT_EQ(finder.From(0), FindNoCase(text, marker, 0));
    }
  }
}

} // namespace
} // namespace pw::extract::rawtext
