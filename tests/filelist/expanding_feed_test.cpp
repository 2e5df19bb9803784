// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/expanding_feed.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/report_locations.h"
#include "filelist/drop.h"
#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace pw::filelist {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

class ExpandingFeedTest : public test::TempDirTest {
protected:
  std::string Root() const { return m_temp.path().string(); }
  std::string At(const std::string& relative) const { return Root() + "/" + relative; }
  void Touch(const std::string& relative) const {
    fs::create_directories(fs::path(At(relative)).parent_path());
    m_temp.WriteFile(relative, "x");
  }

  /// A tree with what the walk must leave out or take specially: maildirs
  /// (their tmp left out, cur and new taken whatever the names), "~" names,
  /// dot-files, mail indexes, a hidden folder, a link loop, a link to a
  /// folder seen elsewhere, a pipe, nested levels, a folder nobody may read.
  void BuildTree() const {
    for (const char* name : {"top.eml",
                             "B.EML",
                             "notes.txt",
                             "~lock.eml",
                             ".dot.eml",
                             "inbox.msf",
                             "a/a1.eml",
                             "a/a2.txt",
                             "a/x/deep.eml",
                             "a/x/y/deeper.eml",
                             "a/x/y/z/deepest.eml",
                             "b/b1.eml",
                             "b/~b.eml",
                             ".hidden/h.eml",
                             "box/cur/1700000000.M1P2.host:2,S",
                             "box/new/1700000001.M3P4.host",
                             "box/tmp/1700000002.M5P6.host",
                             "box/.Sent/cur/1700000003.host:2,S",
                             "box/.Sent/new/x.eml",
                             "box/.Sent/tmp/y.eml",
                             "closed/secret.eml",
                             "closed/inner/more.eml",
                             "open/o.eml"}) {
      Touch(name);
    }
    // A maildir's tmp and new may be empty, which changes nothing.
    fs::create_directories(At("box/.Sent/tmp"));
    fs::create_directories(At("empty/emptier"));
    fs::create_directory_symlink(Root(), At("a/x/loop"));
    fs::create_directory_symlink(At("b"), At("open/to-b"));
    ASSERT_EQ(::mkfifo(At("a/pipe.eml").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(At("closed").c_str(), 0), 0);
  }

  /// Every path of a feed, in order.
  static std::vector<std::string> Drain(PathFeed& feed) {
    std::vector<std::string> paths;
    while (auto path = feed.Next()) {
      paths.push_back(*path);
    }
    return paths;
  }

  /// Writes `text` to a file of the temporary folder and returns its path.
  std::string ListFile(const std::string& text) const { return m_temp.WriteFile("list.txt", text); }

  static common::StatementTrap Trap() { return common::StatementTrap(common::kAddArgumentsLocation); }

  static FeedSources Sources(std::vector<std::string> paths, const std::string& pattern = "*.eml") {
    FeedSources sources;
    sources.paths = std::move(paths);
    sources.pattern = pattern;
    return sources;
  }
};

/// The rows AddFilesAndFolders gives, a line "--", the feed's paths, a line
/// "--", then the reports of both (so the caller sees any difference).
std::vector<std::string> BothWays(const std::vector<std::string>& arguments, const std::string& pattern) {
  std::vector<std::string> out;
  {
    test::ReportRecorder reports;
    test::FakeHost host;
    common::StatementTrap trap(common::kAddArgumentsLocation);
    AddFilesAndFolders(host, arguments, pattern, trap);
    out = host.rows;
    out.emplace_back("--");
    out.insert(out.end(), reports.texts().begin(), reports.texts().end());
  }
  out.emplace_back("--");
  test::ReportRecorder reports;
  FeedSources sources;
  sources.paths = arguments;
  sources.pattern = pattern;
  ExpandingFeed feed(sources, common::StatementTrap(common::kAddArgumentsLocation));
  std::size_t found = 0;
  while (auto path = feed.Next()) {
    out.push_back(*path);
    ++found;
  }
  if (!feed.TotalKnown() || feed.FoundSoFar() != found) {
    out.emplace_back("COUNT " + std::to_string(feed.FoundSoFar()) + " of " + std::to_string(found));
  }
  out.emplace_back("--");
  out.insert(out.end(), reports.texts().begin(), reports.texts().end());
  return out;
}

TEST_F(ExpandingFeedTest, GivesExactlyThePathsAndReportsOfAddFilesAndFolders) {
  BuildTree();
  // Folders with and without a trailing separator, one given twice, a file,
  // a missing path, a link to a folder, and a maildir given directly.
  const std::vector<std::string> arguments = {Root(),          At("missing.eml"), At("a/"),   At("top.eml"),
                                              At("open/to-b"), At("box"),         At("a/x/"), Root() + "//b"};
  for (const std::string pattern : {"*.eml", "*", "*.txt;*.eml"}) {
    SCOPED_TRACE(pattern);
    const auto rows = test::RowsWithoutPrivileges([&] { return BothWays(arguments, pattern); });
    const auto firstEnd = std::find(rows.begin(), rows.end(), "--");
    ASSERT_NE(firstEnd, rows.end());
    const auto reportsEnd = std::find(firstEnd + 1, rows.end(), "--");
    const auto feedEnd = std::find(reportsEnd + 1, rows.end(), "--");
    ASSERT_NE(feedEnd, rows.end());
    const std::vector<std::string> listed(rows.begin(), firstEnd);
    const std::vector<std::string> listedReports(firstEnd + 1, reportsEnd);
    const std::vector<std::string> fed(reportsEnd + 1, feedEnd);
    const std::vector<std::string> fedReports(feedEnd + 1, rows.end());
    EXPECT_EQ(fed, listed);
    EXPECT_EQ(fedReports, listedReports);
    // The comparison means something only when the tree gave what it should.
    EXPECT_THAT(listed, testing::Contains(At("box/cur/1700000000.M1P2.host:2,S")));
    EXPECT_THAT(listed, testing::Contains(At("box/.Sent/new/x.eml")));
    EXPECT_THAT(listed, testing::Not(testing::Contains(At("closed/secret.eml"))));
    EXPECT_THAT(listed, testing::Not(testing::Contains(At("box/tmp/1700000002.M5P6.host"))));
    EXPECT_THAT(listed, testing::Not(testing::Contains(At(".dot.eml"))));
    EXPECT_THAT(listed, testing::Contains(At("a/x/y/z/deepest.eml")));
  }
}

TEST_F(ExpandingFeedTest, CountsTheSameFilesBeforeAnyIsHandedOut) {
  BuildTree();
  ASSERT_EQ(::chmod(At("closed").c_str(), 0755), 0);
  test::FakeHost host;
  common::StatementTrap trap = Trap();
  AddFilesAndFolders(host, {Root(), At("a")}, "*", trap);
  ExpandingFeed feed(Sources({Root(), At("a")}, "*"), Trap());
  // The count runs on its own thread and ends; nothing here limits its time.
  while (!feed.TotalKnown()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(feed.FoundSoFar(), host.rows.size());
  EXPECT_EQ(Drain(feed), host.rows);
  EXPECT_EQ(feed.FoundSoFar(), host.rows.size());
}

TEST_F(ExpandingFeedTest, DestroyingTheFeedEndsItsCount) {
  // Many folders keep the count busy; the feed goes while it runs (or
  // after, on a fast machine) and must neither hang nor touch freed memory.
  for (int i = 0; i < 200; ++i) {
    fs::create_directories(At("many/" + std::to_string(i) + "/inner"));
  }
  for (int round = 0; round < 20; ++round) {
    ExpandingFeed feed(Sources({At("many")}), Trap());
  }
  ExpandingFeed feed(Sources({At("many")}), Trap());
  EXPECT_EQ(feed.Next(), std::nullopt);
  EXPECT_TRUE(feed.TotalKnown());
  EXPECT_EQ(feed.FoundSoFar(), 0U);
}

TEST_F(ExpandingFeedTest, ListedPathsComeAfterTheArgumentsEachTakenLikeAnArgument) {
  Touch("mail/one.eml");
  Touch("mail/sub/two.eml");
  Touch("mail/skip.txt");
  Touch("single.txt");
  // Empty lines are skipped; a CR stays part of its path; a missing path is
  // taken as given, as a PATH argument is.
  const std::string list =
      "\n" + At("mail") + "\n\n" + At("single.txt") + "\n" + At("cr.eml") + "\r\n" + At("missing.eml");
  FeedSources sources = Sources({At("mail/sub/two.eml")});
  sources.listFile = ListFile(list);
  ExpandingFeed feed(sources, Trap());
  EXPECT_THAT(Drain(feed), ElementsAre(At("mail/sub/two.eml"), At("mail/one.eml"), At("mail/sub/two.eml"),
                                       At("single.txt"), At("cr.eml") + "\r", At("missing.eml")));
  EXPECT_TRUE(feed.TotalKnown());
  EXPECT_EQ(feed.FoundSoFar(), 6U);
}

TEST_F(ExpandingFeedTest, ANulSeparatedListKeepsNewlinesInNames) {
  Touch("mail/one.eml");
  const std::string list =
      At("line\nbreak.eml") + std::string(1, '\0') + std::string(1, '\0') + At("mail") + std::string(1, '\0');
  FeedSources sources = Sources({});
  sources.listFile = ListFile(list);
  sources.listSeparator = '\0';
  ExpandingFeed feed(sources, Trap());
  EXPECT_THAT(Drain(feed), ElementsAre(At("line\nbreak.eml"), At("mail/one.eml")));
}

TEST_F(ExpandingFeedTest, TheCountOfAListFileIsKnownBeforeTheListIsRead) {
  Touch("mail/one.eml");
  Touch("mail/two.eml");
  FeedSources sources = Sources({});
  sources.listFile = ListFile(At("mail") + "\n" + At("other.eml") + "\n");
  ExpandingFeed feed(sources, Trap());
  while (!feed.TotalKnown()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(feed.FoundSoFar(), 3U);
}

/// Makes standard input the read end of a pipe holding `bytes` while it lives.
class StandardInputFromPipe {
public:
  explicit StandardInputFromPipe(const std::string& bytes) : m_saved(::dup(STDIN_FILENO)) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Small enough for the pipe's buffer: written whole before anything reads.
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
  }
  ~StandardInputFromPipe() {
    ::dup2(m_saved, STDIN_FILENO);
    ::close(m_saved);
  }
  StandardInputFromPipe(const StandardInputFromPipe&) = delete;
  StandardInputFromPipe& operator=(const StandardInputFromPipe&) = delete;

private:
  int m_saved;
};

TEST_F(ExpandingFeedTest, StandardInputIsReadOnceAndCountedAsItIsRead) {
  Touch("mail/one.eml");
  StandardInputFromPipe input(At("first.eml") + std::string(1, '\0') + At("mail"));
  FeedSources sources = Sources({At("arg.eml")});
  sources.listFile = "-";
  sources.listSeparator = '\0';
  ExpandingFeed feed(sources, Trap());
  // The count cannot read the pipe a second time: no total yet.
  EXPECT_FALSE(feed.TotalKnown());
  EXPECT_THAT(Drain(feed), ElementsAre(At("arg.eml"), At("first.eml"), At("mail/one.eml")));
  EXPECT_TRUE(feed.TotalKnown());
  EXPECT_EQ(feed.FoundSoFar(), 3U);
}

TEST_F(ExpandingFeedTest, AListThatCannotBeOpenedIsAnErrorNamingIt) {
  FeedSources sources = Sources({});
  sources.listFile = At("no-such-list.txt");
  try {
    ExpandingFeed feed(sources, Trap());
    FAIL() << "a missing list was accepted";
  } catch (const common::Error& error) {
    EXPECT_EQ(error.path(), At("no-such-list.txt"));
  }
  sources.listFile = Root();
  EXPECT_THROW(ExpandingFeed(sources, Trap()), common::Error);
}

TEST_F(ExpandingFeedTest, ShardsSplitTheWalkedAndListedPathsWithoutOverlap) {
  std::string list;
  for (int i = 0; i < 300; ++i) {
    Touch("tree/" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".eml");
    list += At("listed" + std::to_string(i) + ".eml") + "\n";
  }
  FeedSources whole = Sources({At("tree")});
  whole.listFile = ListFile(list);
  ExpandingFeed all(whole, Trap());
  const std::vector<std::string> everything = Drain(all);
  ASSERT_EQ(everything.size(), 600U);

  for (const std::uint64_t count : {1U, 2U, 3U, 7U}) {
    SCOPED_TRACE(count);
    std::map<std::string, int> shardOf;
    for (std::uint64_t index = 1; index <= count; ++index) {
      FeedSources sources = whole;
      sources.shard = Shard{index, count};
      ExpandingFeed feed(sources, Trap());
      while (!feed.TotalKnown()) {
        std::this_thread::yield();
      }
      const std::uint64_t counted = feed.FoundSoFar();
      const std::vector<std::string> paths = Drain(feed);
      EXPECT_EQ(counted, paths.size());
      for (const std::string& path : paths) {
        EXPECT_TRUE(shardOf.emplace(path, static_cast<int>(index)).second) << path << " in two shards";
        EXPECT_TRUE(IsInShard(path, Shard{index, count}));
      }
      // Each shard keeps the order of the whole.
      std::vector<std::string> inOrder;
      std::copy_if(everything.begin(), everything.end(), std::back_inserter(inOrder), [&](const std::string& path) {
        return IsInShard(path, Shard{index, count});
      });
      EXPECT_EQ(paths, inOrder);
    }
    EXPECT_EQ(shardOf.size(), everything.size());
  }
}

} // namespace
} // namespace pw::filelist
