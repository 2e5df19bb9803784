// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/shard.h"

#include <string>

#include <gtest/gtest.h>

namespace pw::filelist {
namespace {

TEST(ShardTest, Fnv1a64GivesThePublishedValues) {
  struct Case {
    std::string bytes;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ULL},
      {"a", 0xaf63dc4c8601ec8cULL},
      {"foobar", 0x85944171f73967e8ULL},
      {"/mail/2024/inbox.eml", 0x90bdc179f455ab1dULL},
      {"caf\xc3\xa9.eml", 0x460d39904d0e9481ULL}, // bytes above 127 taken unsigned
      {"a\r", 0x089bd707b544df33ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fnv1a64(c.bytes), c.hash) << c.bytes;
  }
}

TEST(ShardTest, APathFallsInTheShardOfItsHashModuloTheCount) {
  // 0x90bdc179f455ab1d % 4 == 1: shard 2 of 4, no other.
  const std::string path = "/mail/2024/inbox.eml";
  for (std::uint64_t index = 1; index <= 4; ++index) {
    EXPECT_EQ(IsInShard(path, Shard{index, 4}), index == 2) << index;
  }
  EXPECT_TRUE(IsInShard(path, Shard{1, 1}));
  // "./x" and "x" are different paths to the hash: a shard decides by the
  // path as given.
  EXPECT_NE(Fnv1a64("./x.eml"), Fnv1a64("x.eml"));
}

TEST(ShardTest, ParsesOnlyKOfNWithKFromOneToN) {
  EXPECT_EQ(ParseShard("1/1"), (Shard{1, 1}));
  EXPECT_EQ(ParseShard("3/8"), (Shard{3, 8}));
  EXPECT_EQ(ParseShard("8/8"), (Shard{8, 8}));
  for (const char* bad : {"", "1", "/", "0/3", "4/3", "1/0", "0/0", "-1/3", "+1/3", " 1/3", "1/3 ", "1/3/5", "a/3",
                          "1.0/3", "1/18446744073709551616", "1//3"}) {
    EXPECT_EQ(ParseShard(bad), std::nullopt) << bad;
  }
}

} // namespace
} // namespace pw::filelist
