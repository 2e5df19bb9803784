// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/header_date.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pw::extract::mime {
namespace {

using namespace std::chrono;

// `expected` is optional only to match the parser's result type; every case in the list sets it.
struct DateCase {
  std::string value;
  std::optional<common::MessageDate> expected;
};

/// The UTC moment of a wall-clock time written with offset `offset`.
common::MessageDate At(year_month_day day, hours h, minutes m, seconds s, minutes offset) {
  // Subtracting the offset turns the written local time into UTC: 09:55 at -0600 subtracts -360
  // minutes, which adds six hours and gives 15:55 UTC.
  return {sys_days{day} + h + m + s - offset, offset};
}

TEST(HeaderDateTest, ReadsCurrentAndObsoleteForms) {
  // Both the UTC instant and the writer's offset are kept, so a result with the right instant but
  // a lost offset still fails. The two-digit years fall in two centuries here: 97 is expected as
  // 1997 and 05 as 2005.
  const std::vector<DateCase> cases = {
      {"Fri, 21 Nov 1997 09:55:06 -0600", At(year{1997} / 11 / 21, 9h, 55min, 6s, -360min)},
      {"Tue, 1 Jul 2003 10:52:37 +0200", At(year{2003} / 7 / 1, 10h, 52min, 37s, 120min)},
      {"Thu, 13 Feb 1969 23:32:54 -0330", At(year{1969} / 2 / 13, 23h, 32min, 54s, -210min)},
      // No weekday, no seconds, a comment after the zone, folding.
      {"21 Nov 1997 09:55 +0000", At(year{1997} / 11 / 21, 9h, 55min, 0s, 0min)},
      {"Tue, 1 Jul 2003 10:52:37 +0200 (CEST)", At(year{2003} / 7 / 1, 10h, 52min, 37s, 120min)},
      {"Fri, 21 Nov 1997\r\n 09:55:06 -0600", At(year{1997} / 11 / 21, 9h, 55min, 6s, -360min)},
      // Obsolete: two-digit years and zone names.
      {"Fri, 21 Nov 97 09:55:06 GMT", At(year{1997} / 11 / 21, 9h, 55min, 6s, 0min)},
      {"Mon, 3 Jan 05 08:00:00 EST", At(year{2005} / 1 / 3, 8h, 0min, 0s, -300min)},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.value);
    const auto parsed = ParseMessageDate(c.value);
    // ASSERT ends the case before `parsed` is dereferenced when it is empty.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->utc, c.expected->utc);
    EXPECT_EQ(parsed->offset, c.expected->offset);
  }
}

TEST(HeaderDateTest, GarbageGivesNothing) {
  // Out-of-range fields such as day 32, hour 25 or minute 61 must be rejected rather than rolled
  // into a neighbouring date. The last value is built with an explicit length of 32, so the
  // embedded NUL stays in the string instead of ending it.
  const std::vector<std::string> values = {"",
                                           "   ",
                                           "garbage",
                                           "yesterday at noon",
                                           "Fri, 21 Nov",
                                           "Mon, 32 Jan 2024 10:00:00 +0000",
                                           "Sat, 1 Jan 2000 25:61:00 +0000",
                                           std::string("Fri, 21 Nov\0 1997 09:55:06 -0600", 32)};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // Each value must give an empty optional, not a default date.
    EXPECT_EQ(ParseMessageDate(value), std::nullopt);
  }
}

} // namespace
} // namespace pw::extract::mime
