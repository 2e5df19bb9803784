// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/mbox_splitter.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "extract/mailbox/mbox_separator.h"
#include "support/temp_dir.h"

namespace pw::extract::mailbox {
namespace {

// Tests MboxSplitter, which reads a MemorySource or FileSource in blocks of a chosen size and
// gives one MboxEntry per Next call until Next returns nothing. An entry holds an offset and a
// length into the source, a kind and a number. A Prefix entry may come first for text before the
// first separator; Message entries follow. Message bytes leave out the "From " line and one empty
// line before the next separator. Entries collects a split, and Pieces turns it into strings while
// checking the numbering. The tests require the same split at every block size, from 1 byte to
// kDefaultBlockSize, on fixed cases, random mailboxes, a file written by Python and a file read in
// 4096-byte blocks.
std::vector<MboxEntry> Entries(std::string_view text, std::size_t blockSize) {
  MemorySource source(text);
  MboxSplitter splitter(source, blockSize);
  std::vector<MboxEntry> entries;
  while (const auto entry = splitter.Next()) {
    entries.push_back(*entry);
  }
  // Next must keep returning nothing once the entries are used up.
  EXPECT_FALSE(splitter.Next()) << "asked again after the end";
  return entries;
}

/// The entries as text: a message's bytes, or "[prefix]" and the prefix's
/// bytes. Checks the numbering on the way.
std::vector<std::string> Pieces(std::string_view text, std::size_t blockSize) {
  std::vector<std::string> pieces;
  std::uint64_t number = 0;
  for (const MboxEntry& entry : Entries(text, blockSize)) {
    // Every entry must lie inside the text, because substr would quietly shorten one that runs
    // past the end.
    EXPECT_LE(entry.offset + entry.length, text.size());
    const std::string bytes(text.substr(entry.offset, entry.length));
    if (entry.kind == MboxEntry::Kind::Prefix) {
      // A prefix carries number 0 and may only be the first entry; messages are numbered from 1
      // with no gap, whether or not a prefix came first.
      EXPECT_EQ(entry.number, 0u);
      EXPECT_TRUE(pieces.empty()) << "a prefix comes first";
      pieces.push_back("[prefix]" + bytes);
    } else {
      EXPECT_EQ(entry.number, ++number);
      pieces.push_back(bytes);
    }
  }
  return pieces;
}

struct SplitCase {
  const char* name;
  std::string mbox;
  std::vector<std::string> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// One more byte on this tail, as in FromLineOverTheLimit, makes the line too long to count as a
// separator.
const std::string kLongFromTail(kMaxFromLine - 6, 'x'); // "From " + tail + "\n" is kMaxFromLine bytes

std::vector<SplitCase> SplitCases() {
  // In the expected pieces each "From " line is gone, along with the single empty line before the
  // next separator. A "From " line separates only at the start, after blank lines or after an
  // empty line, and only when a header-like line follows it within the limits.
  return {
      {"OneMessage", "From a@b Mon Jan  1 10:00:00 2024\nSubject: x\n\nbody\n", {"Subject: x\n\nbody\n"}},
      {"ThreeMessages",
       "From a\nSubject: 1\n\none\n\nFrom b\nSubject: 2\n\ntwo\n\nFrom c\nSubject: 3\n\nthree\n",
       {"Subject: 1\n\none\n", "Subject: 2\n\ntwo\n", "Subject: 3\n\nthree\n"}},
      {"CrLf",
       "From a\r\nSubject: 1\r\n\r\nbody\r\n\r\nFrom b\r\nSubject: 2\r\n\r\nx\r\n",
       {"Subject: 1\r\n\r\nbody\r\n", "Subject: 2\r\n\r\nx\r\n"}},
      {"CrLfBodyThenLfEmptyLine", "From a\nS: 1\n\nb\r\n\nFrom b\nS: 2\n", {"S: 1\n\nb\r\n", "S: 2\n"}},
      {"LfBodyThenCrLfEmptyLine", "From a\nS: 1\n\nb\n\r\nFrom b\nS: 2\n", {"S: 1\n\nb\n", "S: 2\n"}},
      {"QuotedFromInBodyStays",
       "From a\nS: 1\n\n>From here\n\n>>From there\n",
       {"S: 1\n\n>From here\n\n>>From there\n"}},
      // Unquoted "From " lines in a body: after text, or after an empty
      // line but followed by text, they are no separators.
      {"FromAfterTextStays", "From a\nS: 1\n\nbody\nFrom here on\nS: 2\n", {"S: 1\n\nbody\nFrom here on\nS: 2\n"}},
      {"FromAfterEmptyLineBeforeTextStays",
       "From a\nS: 1\n\nbody\n\nFrom the team\nBye\n",
       {"S: 1\n\nbody\n\nFrom the team\nBye\n"}},
      {"FromAfterEmptyLineBeforeContinuationStays",
       "From a\nS: 1\n\nb\n\nFrom x\n Folded: no\n",
       {"S: 1\n\nb\n\nFrom x\n Folded: no\n"}},
      // The one shape a reader cannot tell from a separator.
      {"FromAfterEmptyLineBeforeHeaderSplits",
       "From a\nS: 1\n\nbody\n\nFrom the team\nNote: split\n",
       {"S: 1\n\nbody\n", "Note: split\n"}},
      {"BlanksBeforeTheColon", "From a\nSubject : x\n", {"Subject : x\n"}},
      {"NoFinalLineBreak", "From a\nS: 1\n\nb\n\nFrom b\nS: 2\n\nlast line", {"S: 1\n\nb\n", "S: 2\n\nlast line"}},
      {"FinalEmptyLineDropped", "From a\nS: 1\n\nb\n\n", {"S: 1\n\nb\n"}},
      {"FinalCrLfEmptyLineDropped", "From a\r\nS: 1\r\n\r\nb\r\n\r\n", {"S: 1\r\n\r\nb\r\n"}},
      {"OnlyOneFinalEmptyLineDropped", "From a\nS: 1\n\nb\n\n\n", {"S: 1\n\nb\n\n"}},
      {"HeadersOnly", "From a\nS: 1\n\nFrom b\nS: 2\n", {"S: 1\n", "S: 2\n"}},
      {"GarbagePrefix", "garbage\n\nFrom a\nS: 1\n\nb\n", {"[prefix]garbage\n", "S: 1\n\nb\n"}},
      {"GarbagePrefixWithoutEmptyLine",
       "garbage\nFrom x\nS: 1\n\nFrom a\nS: 2\n",
       {"[prefix]garbage\nFrom x\nS: 1\n", "S: 2\n"}},
      {"BlankPrefixSkipped", "\n \t\r\n\nFrom a\nS: 1\n", {"S: 1\n"}},
      {"EmptyFirstLine", "\nFrom a\nS: 1\n", {"S: 1\n"}},
      {"EmptyCrLfFirstLine", "\r\nFrom a\nS: 1\n", {"S: 1\n"}},
      {"NoSeparator", "Subject: x\n\nbody\n", {"[prefix]Subject: x\n\nbody\n"}},
      {"FirstFromWithoutHeader", "From a\n\nbody\n", {"[prefix]From a\n\nbody\n"}},
      {"Empty", "", {}},
      {"OnlyBlanks", "\n\r\n \n", {}},
      {"FromAtTheEndWithoutHeader", "From a\nS: 1\n\nb\n\nFrom c\n", {"S: 1\n\nb\n\nFrom c\n"}},
      {"FromLineAtTheLimit", "From a\nS: 1\n\nFrom " + kLongFromTail + "\nS: 2\n", {"S: 1\n", "S: 2\n"}},
      {"FromLineOverTheLimit",
       "From a\nS: 1\n\nFrom x" + kLongFromTail + "\nS: 2\n",
       {"S: 1\n\nFrom x" + kLongFromTail + "\nS: 2\n"}},
      {"HeaderNameOverTheLimit",
       "From a\nS: 1\n\nFrom b\n" + std::string(kMaxHeaderName, 'N') + ": x\n",
       {"S: 1\n\nFrom b\n" + std::string(kMaxHeaderName, 'N') + ": x\n"}},
      {"LowerCaseFromIsText", "From a\nS: 1\n\nfrom b\nS: 2\n", {"S: 1\n\nfrom b\nS: 2\n"}},
  };
}

class MboxSplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MboxSplitTable, GivesTheSameMessagesAtEveryBlockSize) {
  const SplitCase& c = GetParam();
  // Block sizes of a few bytes put a block border at every position.
  for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                                      std::size_t{64}, MboxSplitter::kDefaultBlockSize}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    EXPECT_EQ(Pieces(c.mbox, blockSize), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MboxSplitTable, ::testing::ValuesIn(SplitCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MboxSplitter, ReadsWhatPythonsMailboxWrote) {
  const auto folder = test::TestDataDir() / "mailbox";
  // The same file is read once whole, so each entry can be compared with the bytes at its offset.
  const std::string mbox = test::ReadFileBytes(folder / "python.mbox");
  FileSource file((folder / "python.mbox").string());
  MboxSplitter splitter(file);
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    const auto entry = splitter.Next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, MboxEntry::Kind::Message);
    EXPECT_EQ(entry->number, static_cast<std::uint64_t>(number));
    // Each of the three messages must match its python-N.eml file byte for byte, and no fourth
    // entry may follow.
    EXPECT_EQ(mbox.substr(entry->offset, entry->length),
              test::ReadFileBytes(folder / ("python-" + std::to_string(number) + ".eml")));
  }
  EXPECT_FALSE(splitter.Next());
}

/// A message of `size` bytes: headers, then body lines of "x".
std::string MessageOfSize(std::size_t size, int number) {
  // The body gets 40-byte lines (39 'x' plus LF) while another fits with room to spare, and a line
  // of 'y' pads to exactly size bytes. For example, size 50 and number 1 start with 12 bytes; 12 +
  // 40 is not below 50, so the 'y' line is 37 bytes plus LF, which makes 50. size must exceed the
  // Subject line and its empty line.
  std::string message = "Subject: " + std::to_string(number) + "\n\n";
  while (message.size() + 40 < size) {
    message += std::string(39, 'x') + "\n";
  }
  message += std::string(size - message.size() - 1, 'y') + "\n";
  return message;
}

TEST(MboxSplitter, FindsSeparatorsAcrossTheDefaultBlockBorder) {
  // The separator "\nFrom " (and the empty line before it) at every place
  // around the end of the first 1 MiB block.
  const std::size_t border = MboxSplitter::kDefaultBlockSize;
  const std::string fromLine = "From b@example.org Mon Jan  1 10:00:00 2024\n";
  for (std::size_t shift = 0; shift < 60; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    // "From a\n" takes 7 bytes, so first ends at border - 40 + shift. Over the 60 shifts the
    // 44-byte From line starts anywhere from 39 bytes before the border to 20 after it.
    const std::string first = MessageOfSize(border - 40 + shift - 7, 1);
    const std::string second = MessageOfSize(5000, 2);
    const std::string mbox = "From a\n" + first + "\n" + fromLine + second;
    EXPECT_EQ(Pieces(mbox, border), (std::vector<std::string>{first, second}));
  }
}

TEST(MboxSplitter, AgreesWithItselfAtAnyBlockSizeOnRandomMboxes) {
  // The fixed seed makes the 400 random mailboxes the same on every run.
  std::mt19937 random(13);
  // The fragments mix separators, lone CR, a cut "From", a quoted ">From " and a folded line, so
  // that border cases come up often.
  const std::vector<std::string> fragments = {"From a\n", "From b\r\n", "\n",   "\r\n",    "S: 1\n", "Subject: x\r\n",
                                              "body",     ">From ",     "From", " x: y\n", "\r",     "text\n"};
  for (int round = 0; round < 400; ++round) {
    std::string mbox;
    // Each mailbox has 0 to 39 fragments.
    for (std::size_t n = random() % 40; n > 0; --n) {
      mbox += fragments[random() % fragments.size()];
    }
    SCOPED_TRACE(mbox);
    // The split at the default block size is the reference that every small size must match.
    const auto whole = Entries(mbox, MboxSplitter::kDefaultBlockSize);
    for (const std::size_t blockSize : {1, 2, 3, 4, 6, 11}) {
      EXPECT_EQ(Entries(mbox, blockSize), whole) << "block size " << blockSize;
    }
    // In order and not overlapping.
    std::uint64_t end = 0;
    // Entries must come in source order and must not overlap; a gap between them is allowed.
    for (const MboxEntry& entry : whole) {
      EXPECT_GE(entry.offset, end);
      end = entry.offset + entry.length;
      EXPECT_LE(end, mbox.size());
    }
  }
}

class MboxFile : public test::TempDirTest {};

TEST_F(MboxFile, ReadsAFileInBlocks) {
  std::string mbox;
  std::vector<std::string> expected;
  // Message sizes run from 1037 to 2850 bytes, so the 4096-byte borders fall at a different place
  // in each message.
  for (int number = 1; number <= 50; ++number) {
    expected.push_back(MessageOfSize(1000 + 37 * static_cast<std::size_t>(number), number));
    // Each message after the first follows an empty line, which the splitter drops, so every entry
    // equals its generated message.
    mbox += (number == 1 ? "" : "\n") + std::string("From x@example.org\n") + expected.back();
  }
  const std::string path = m_temp.WriteFile("Inbox", mbox);
  FileSource file(path);
  EXPECT_EQ(file.size(), mbox.size());
  // 4096-byte blocks force many reads across the roughly 100 KB file.
  MboxSplitter splitter(file, 4096);
  std::vector<std::string> got;
  while (const auto entry = splitter.Next()) {
    got.push_back(mbox.substr(entry->offset, entry->length));
  }
  EXPECT_EQ(got, expected);
}

TEST_F(MboxFile, RefusesAFolder) {
  try {
    FileSource source(m_temp.path().string());
    FAIL() << "a folder was opened";
  } catch (const common::Error& error) {
    // The error must name the folder's path, and its text must say why the folder was refused.
    EXPECT_EQ(error.path(), m_temp.path().string());
    EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
  }
}

} // namespace
} // namespace pw::extract::mailbox
