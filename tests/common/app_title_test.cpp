// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/app_title.h"

#include <gtest/gtest.h>

#include "common/cursor_rules.h"

namespace pw::common {
namespace {

// Worked case: the first name has 45 characters; dropping "Theta" leaves 39, which is within 40. A
// single word over 40 characters, as in the fourth case, is kept whole rather than cut.
TEST(AppTitleTest, CutsWordsFromTheEndUntilFortyCharactersOrLess) {
  const struct {
    std::string fullName;
    std::string title;
  } cases[] = {
      {"Alpha Beta Gamma Delta Epsilon Zeta Eta Theta", "Alpha Beta Gamma Delta Epsilon Zeta Eta"},
      {"Alpha Beta", "Alpha"}, // at least one word goes, even when short enough
      {"Alpha", "Alpha"},      // nothing to cut
      {"Alphabetagammadeltaepsilonzetaetathetaiotakappa lambda", "Alphabetagammadeltaepsilonzetaetathetaiotakappa"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fullName);
    EXPECT_EQ(MakeAppTitle(c.fullName), c.title);
  }
  // Ties the product constants to this rule, so changing either name must keep this relation.
  EXPECT_EQ(MakeAppTitle(kProductFullName), kProductName);
}

// The hourglass overrides where the pointer goes; any other state simply follows the pointer's new
// shape.
TEST(CursorRulesTest, TheHourglassStaysWhereverThePointerGoes) {
  EXPECT_EQ(CursorOnPointerMove(CursorState::Default, CursorState::Hand), CursorState::Hand);
  EXPECT_EQ(CursorOnPointerMove(CursorState::Hand, CursorState::Default), CursorState::Default);
  EXPECT_EQ(CursorOnPointerMove(CursorState::Hourglass, CursorState::Hand), CursorState::Hourglass);
  EXPECT_EQ(CursorOnPointerMove(CursorState::Hourglass, CursorState::Default), CursorState::Hourglass);
}

} // namespace
} // namespace pw::common
