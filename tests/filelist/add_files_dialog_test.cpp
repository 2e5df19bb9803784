// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/add_files_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/report_recorder.h"

namespace pw::filelist {
namespace {

using common::PathStyle;
using testing::ElementsAre;
using testing::IsEmpty;

// With a single path the row is kept as chosen, doubled separators included; with several, doubled
// separators collapse and the chosen order is kept rather than sorted.
TEST(DialogRows, OnePathStaysAsItCameSeveralAreJoinedAndNormalised) {
  const struct {
    const char* name;
    PathStyle style;
    std::vector<std::string> chosen;
    std::vector<std::string> rows;
  } cases[] = {
      {"one file unchanged", PathStyle::Windows, {"C:\\Mail\\\\a.eml"}, {"C:\\Mail\\\\a.eml"}},
      {"two files", PathStyle::Windows, {"C:\\Mail\\a.eml", "C:\\Mail\\b.eml"}, {"C:\\Mail\\a.eml", "C:\\Mail\\b.eml"}},
      {"drive root", PathStyle::Windows, {"C:\\a.eml", "C:\\b.eml"}, {"C:\\a.eml", "C:\\b.eml"}},
      {"one posix file unchanged", PathStyle::Posix, {"/mail//x/a.eml"}, {"/mail//x/a.eml"}},
      {"posix files", PathStyle::Posix, {"/mail//x/b.eml", "/mail//x/a.eml"}, {"/mail/x/b.eml", "/mail/x/a.eml"}},
      {"posix root", PathStyle::Posix, {"/a.eml", "/b.eml"}, {"/a.eml", "/b.eml"}},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, because every case runs in one test.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DialogRows(c.chosen, c.style), c.rows);
  }
}

TEST(DialogResultLength, CountsTheFolderOnceAndANulAfterEachPart) {
  // An empty choice needs no room; a single path is counted whole plus its NUL: 8 + 1 = 9.
  EXPECT_EQ(DialogResultLength({}, PathStyle::Posix), 0u);
  EXPECT_EQ(DialogResultLength({"/m/a.eml"}, PathStyle::Posix), 9u);
  // "/m" NUL "a.eml" NUL "bb.eml" NUL NUL
  EXPECT_EQ(DialogResultLength({"/m/a.eml", "/m/bb.eml"}, PathStyle::Posix), 2u + 1 + 6 + 7 + 1);
  // A root folder keeps its separator: "C:\" NUL "a" NUL "b" NUL NUL
  EXPECT_EQ(DialogResultLength({"C:\\a", "C:\\b"}, PathStyle::Windows), 3u + 1 + 2 + 2 + 1);
  // Characters, not bytes.
  EXPECT_EQ(DialogResultLength({"/m/\xC3\xA9.eml"}, PathStyle::Posix), 9u);
}

// FakeHost answers the dialog from queued answers and records rows and messages, and
// ReportRecorder collects any error reports raised during a test.
class AddFilesDialogTest : public testing::Test {
protected:
  /// `count` paths in one folder whose names are `nameLength` characters.
  static std::vector<std::string> Choice(std::size_t count, std::size_t nameLength) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = std::to_string(i);
      // Left-pads the index with 'n' up to `nameLength`, so i = 7 with length 3 gives "nn7";
      // `nameLength` must be at least the number of digits in count - 1.
      name.insert(0, nameLength - name.size(), 'n');
      paths.push_back("/mail/" + name);
    }
    return paths;
  }

  test::FakeHost m_host;
  test::ReportRecorder m_reports;
};

TEST_F(AddFilesDialogTest, ShowsTheDialogWithItsTitleAndFilterAndAddsInItsOrder) {
  // Each queued answer is consumed by one AddFilesFromDialog call.
  m_host.fileAnswers.push_back({"/mail/b.eml", "/mail/a.txt"});
  AddFilesFromDialog(m_host, PathStyle::Posix);
  EXPECT_EQ(m_host.lastChooseTitle, "Add File(s) - Hold Ctrl to select multiple files");
  EXPECT_EQ(m_host.lastChooseFilter,
            "EML Files (*.eml)|*.eml|Mail Files|*.eml;*.emlx;*.msg;*.mbox;*.mbx;*.dat|All Files (*.*)|*.*");
  EXPECT_THAT(m_host.rows, ElementsAre("/mail/b.eml", "/mail/a.txt"));

  // A single path is added again even though an earlier row already holds it.
  m_host.fileAnswers.push_back({"/mail/b.eml"});
  AddFilesFromDialog(m_host, PathStyle::Posix);
  EXPECT_THAT(m_host.rows, ElementsAre("/mail/b.eml", "/mail/a.txt", "/mail/b.eml")) << "duplicates are kept";
  EXPECT_THAT(m_host.messages, IsEmpty());
}

TEST_F(AddFilesDialogTest, CancelAddsAndShowsNothing) {
  // An empty answer stands for a cancelled dialog.
  m_host.fileAnswers.push_back({});
  AddFilesFromDialog(m_host, PathStyle::Posix);
  EXPECT_THAT(m_host.rows, IsEmpty());
  EXPECT_THAT(m_host.messages, IsEmpty());
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

TEST_F(AddFilesDialogTest, AChoiceThatDoesNotFitTheResultAddsNoRowAtAll) {
  // "/mail" NUL, then 100-character names each with a NUL, then the final NUL.
  const std::size_t fitting = (kDialogResultLimit - 5 - 1 - 1) / 101;
  m_host.fileAnswers.push_back(Choice(fitting, 100));
  AddFilesFromDialog(m_host, PathStyle::Posix);
  EXPECT_EQ(m_host.rows.size(), fitting);
  EXPECT_THAT(m_host.messages, IsEmpty());

  m_host.rows.clear();
  m_host.fileAnswers.push_back(Choice(fitting + 1, 100));
  AddFilesFromDialog(m_host, PathStyle::Posix);
  // The oversized choice is refused as a whole, with only a message shown and no error report.
  EXPECT_THAT(m_host.rows, IsEmpty());
  EXPECT_THAT(m_host.messages,
              ElementsAre("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

} // namespace
} // namespace pw::filelist
