// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/decode_ahead.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "extract/output/output_file.h"
#include "support/mime_text.h"
#include "support/temp_dir.h"

namespace pw::extract::mime {
namespace {

/// Feeds `text` as one long run at file offsets [start, start + size),
/// in pieces of `piece` bytes, as the skeleton reader does.
void FeedRun(DecodeAhead& ahead, std::uint64_t start, const std::string& text, std::size_t piece) {
  // Begin fixes the run's first file offset; every Bytes call after it continues the run, so the
  // pieces must arrive in file order with no gaps.
  ahead.Begin(start);
  // The last piece may be shorter than `piece`, because substr clamps it to what is left of the
  // text.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    ahead.Bytes(std::string_view(text).substr(at, piece));
  }
  // Both end values are the offset just past the run's last byte; the tests below ask Take for
  // exactly the span from `start` to this offset.
  ahead.End(start + text.size(), start + text.size());
}

class DecodeAheadTest : public test::TempDirTest {
protected:
  // The folder ends in a slash, the same form the missing-folder callback below returns.
  std::string Folder() const { return m_temp.path().string() + "/"; }

  /// What Take gives for [start, end) into a new output file: its end and
  /// the published bytes, or nothing.
  std::optional<std::pair<EncodedEnd, std::string>> TakeInto(DecodeAhead& ahead, std::uint64_t start, std::uint64_t end,
                                                             const std::string& name) {
    // Each call opens its own output file, named `name`, inside the temporary folder, so the
    // folder listing later shows which Take calls published a file.
    output::OutputFile out((m_temp.path() / name).string());
    const auto taken = ahead.Take(start, end, out);
    // When Take gives nothing, `out` is never published; the final folder listing in the first
    // test depends on that.
    if (!taken) {
      return std::nullopt;
    }
    // Publish gives the finished file's path, and its whole content is read back to compare with
    // the source bytes.
    return std::pair{*taken, test::ReadFileBytes(out.Publish())};
  }
};

TEST_F(DecodeAheadTest, ARunIsHandedOverOnceAndOnlyForItsOwnSpan) {
  // 300 KiB and 200 KiB of random bytes; the seeds 1 and 2 make the two runs differ and keep the
  // test repeatable.
  const std::string a = test::RandomBytes(300 << 10, 1);
  const std::string b = test::RandomBytes(200 << 10, 2);
  const std::string textA = test::Base64Lines(a);
  const std::string textB = test::Base64Lines(b);
  DecodeAhead ahead([this] { return Folder(); });
  // 4093 is not a multiple of four, so piece borders fall inside Base64 groups and line breaks.
  FeedRun(ahead, 1000, textA, 4093);
  // The second run starts 50 bytes after the first ends, so the two spans neither touch nor
  // overlap; its 64 KiB pieces exercise a second feeding pattern.
  FeedRun(ahead, 1000 + textA.size() + 50, textB, 65536);

  // A start one byte early matches no run, and must not use up run A either, because A is taken
  // further down.
  EXPECT_FALSE(TakeInto(ahead, 999, 1000 + textA.size(), "wrong-start"));
  // B is taken before A, so runs can be claimed in any order, not only in the order they were fed.
  const auto second = TakeInto(ahead, 1000 + textA.size() + 50, 1000 + textA.size() + 50 + textB.size(), "b");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first, EncodedEnd::Whole);
  // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both 200 KiB buffers.
  EXPECT_TRUE(second->second == b);
  const auto first = TakeInto(ahead, 1000, 1000 + textA.size(), "a");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->second == a);
  // A run is handed over only once: asking again for the same span gives nothing, and no "again"
  // file appears.
  EXPECT_FALSE(TakeInto(ahead, 1000, 1000 + textA.size(), "again"));
  // Only what was taken was ever published.
  EXPECT_EQ(test::ListFolder(m_temp.path()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DecodeAheadTest, TextThatStopsInsideAGroupIsToldCutShort) {
  const std::string text = test::Base64Lines(test::RandomBytes(100 << 10, 3));
  const std::string cut = text.substr(0, text.size() - 5); // inside the last group
  DecodeAhead ahead([this] { return Folder(); });
  FeedRun(ahead, 0, cut, 8192);
  const auto taken = TakeInto(ahead, 0, cut.size(), "cut");
  ASSERT_TRUE(taken);
  // Take still succeeds for the cut text; the shortfall is reported only through the end kind.
  EXPECT_EQ(taken->first, EncodedEnd::CutShort);
}

TEST_F(DecodeAheadTest, AFolderThatCannotTakeFilesGivesNothingToTake) {
  const std::string text = test::Base64Lines(test::RandomBytes(100 << 10, 4));
  // The callback names a folder that does not exist, so the decoded bytes have nowhere to be
  // written ahead of time.
  DecodeAhead ahead([this] { return (m_temp.path() / "missing").string() + "/"; });
  FeedRun(ahead, 0, text, 8192);
  // Feeding runs to the end without throwing; the failure shows only in Take giving nothing.
  EXPECT_FALSE(TakeInto(ahead, 0, text.size(), "x"));
}

TEST_F(DecodeAheadTest, OnlyTheFirst64RunsAreDecoded) {
  const std::string text = test::Base64Lines(test::RandomBytes(4 << 10, 5));
  DecodeAhead ahead([this] { return Folder(); });
  // 65 runs, each starting at a multiple of 100000 so the 4 KiB texts never overlap; runs 0
  // through 63 are the first 64.
  for (std::uint64_t i = 0; i < 65; ++i) {
    FeedRun(ahead, i * 100000, text, 4096);
  }
  // Run 63 is the 64th run and is still decoded.
  EXPECT_TRUE(TakeInto(ahead, 63 * 100000, 63 * 100000 + text.size(), "last"));
  // Run 64, the 65th, was fed like the others but never decoded, so Take has nothing for it.
  EXPECT_FALSE(TakeInto(ahead, 64 * 100000, 64 * 100000 + text.size(), "over"));
}

} // namespace
} // namespace pw::extract::mime
