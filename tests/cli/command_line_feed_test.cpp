// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line_feed.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/extract_arguments.h"
#include "support/temp_dir.h"

namespace pw::cli {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Each test parses real command lines with the tool's own declarations and then drains the
// resulting feed, so both the parse-time checks and the feed's own checks are exercised.
class CommandLineFeedTest : public test::TempDirTest {
protected:
  /// Parses `args` (after the program name) into `m_arguments`; returns the
  /// parse error's text, empty when the command line was accepted.
  std::string Parse(const std::vector<std::string>& args) {
    CLI::App app;
    // Reset before declaring, so that fields set by an earlier Parse in the same test (such as
    // nullSeparated) cannot leak into the next one.
    m_arguments = {};
    DeclareArguments(app, m_arguments);
    // CLI11's vector overload consumes arguments from the back, so they are passed last-first:
    // {"-o", "out", "a.eml"} goes in as {"a.eml", "out", "-o"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      // The appended space keeps a rejected command line distinct from an accepted one, even if
      // the error's text were empty.
      return std::string(error.what()) + " ";
    }
    return {};
  }

  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    const auto feed = MakeCommandLineFeed(m_arguments);
    // Next yields an empty value once the feed is exhausted, which ends the loop.
    while (auto path = feed->Next()) {
      paths.push_back(*path);
    }
    return paths;
  }

  std::string At(const std::string& relative) const { return (m_temp.path() / relative).string(); }

  ExtractArguments m_arguments;
};

TEST_F(CommandLineFeedTest, PathsOrAListAreNeededAndEitherIsEnough) {
  EXPECT_THAT(Parse({"-o", "out"}), HasSubstr("PATH or --files-from"));
  EXPECT_EQ(Parse({"-o", "out", "a.eml"}), "");
  EXPECT_EQ(Parse({"-o", "out", "--files-from", "-"}), "");
  EXPECT_EQ(Parse({"-0", "--files-from", "-", "-o", "out"}), "");
  EXPECT_TRUE(m_arguments.nullSeparated);
  EXPECT_EQ(m_arguments.filesFrom, "-");
  // Built by hand, bypassing the parser: the feed itself also refuses arguments that give neither
  // paths nor a list.
  m_arguments = {};
  m_arguments.outputFolder = "out";
  EXPECT_THROW(MakeCommandLineFeed(m_arguments), UsageError);
}

TEST_F(CommandLineFeedTest, AMissingListIsAUsageErrorNamingIt) {
  EXPECT_THAT(Parse({"-o", "out", "--files-from", At("missing.txt")}),
              testing::AllOf(HasSubstr("--files-from"), HasSubstr(At("missing.txt"))));
  // At("") names the temporary folder itself, which is refused as a list.
  EXPECT_THAT(Parse({"-o", "out", "--files-from", At("")}), HasSubstr("--files-from"));
  // Gone between the check and the run: still a usage error.
  m_arguments = {};
  m_arguments.filesFrom = At("missing.txt");
  try {
    MakeCommandLineFeed(m_arguments);
    FAIL() << "a missing list was accepted";
  } catch (const UsageError& error) {
    EXPECT_THAT(error.what(), HasSubstr(At("missing.txt")));
  }
}

TEST_F(CommandLineFeedTest, ABadShardIsAUsageErrorNamingTheValue) {
  // Refused in turn: a zero index, an index above the count, no slash, non-numbers and a zero
  // count.
  for (const char* bad : {"0/3", "4/3", "3", "x/y", "1/0"}) {
    EXPECT_THAT(Parse({"-o", "out", "--shard", bad, "a.eml"}), testing::AllOf(HasSubstr("--shard"), HasSubstr(bad)))
        << bad;
  }
  EXPECT_EQ(Parse({"-o", "out", "--shard", "2/3", "a.eml"}), "");
  // Set directly, so only the feed's own check can refuse it.
  m_arguments.shard = "5/3";
  EXPECT_THROW(MakeCommandLineFeed(m_arguments), UsageError);
}

TEST_F(CommandLineFeedTest, ArgumentsThenTheListWithTheExtensionAndTheShard) {
  m_temp.WriteFile("mail/a.eml", "x");
  m_temp.WriteFile("mail/b.txt", "x");
  const std::string list = m_temp.WriteFile("list", At("mail") + "\n" + At("given.txt") + "\n");
  ASSERT_EQ(Parse({"-o", "out", "--ext", "txt", "--files-from", list, At("first.eml")}), "");
  // Command-line paths come first, then the list's entries in order. --ext txt only filters what
  // the walk of the listed folder finds, so first.eml is kept despite its extension, and neither
  // it nor given.txt has to exist.
  EXPECT_THAT(Paths(), ElementsAre(At("first.eml"), At("mail/b.txt"), At("given.txt")));

  // With -0 the list is split on NUL bytes. The default extension takes only a.eml from the
  // folder, and shard 1/1 keeps everything.
  ASSERT_EQ(Parse({"-o", "out", "-0", "--files-from", m_temp.WriteFile("nul", At("mail") + '\0'), "--shard", "1/1"}),
            "");
  EXPECT_THAT(Paths(), ElementsAre(At("mail/a.eml")));

  // The two halves of a run make the whole, each path once.
  std::vector<std::string> halves;
  // The two shards must split the paths between them: UnorderedElementsAre fails on a duplicate or
  // on a missing path.
  for (const char* shard : {"1/2", "2/2"}) {
    ASSERT_EQ(Parse({"-o", "out", "--ext", "*", "--shard", shard, "--files-from", list, At("first.eml")}), "");
    const auto paths = Paths();
    halves.insert(halves.end(), paths.begin(), paths.end());
  }
  EXPECT_THAT(halves,
              testing::UnorderedElementsAre(At("first.eml"), At("mail/a.eml"), At("mail/b.txt"), At("given.txt")));
}

} // namespace
} // namespace pw::cli
