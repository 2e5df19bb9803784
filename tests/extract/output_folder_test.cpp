// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output_folder.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/fake_host.h"
#include "support/report_recorder.h"

namespace pw::extract {
namespace {

// With no stored "Text1", the startup text is the given desktop path ending in exactly one
// separator. Nothing is written to the settings.
TEST(OutputFolderTest, StartsAtTheDesktopWhenNothingIsStored) {
  test::FakeHost host;
  EXPECT_EQ(StartupOutputFolderText(host, "/home/u/Desktop"), "/home/u/Desktop/");
  EXPECT_EQ(StartupOutputFolderText(host, "/home/u/Desktop/"), "/home/u/Desktop/");
  EXPECT_TRUE(host.settings.empty()); // storing is the box's change
}

// A stored text is returned unchanged, even without a trailing separator. An empty stored text is
// returned as empty rather than being treated as missing.
TEST(OutputFolderTest, AStoredTextWinsExactlyAsStoredEvenWhenEmpty) {
  test::FakeHost host;
  host.settings["Text1"] = "/typed/without/separator";
  EXPECT_EQ(StartupOutputFolderText(host, "/home/u/Desktop"), "/typed/without/separator");
  host.settings["Text1"] = "";
  EXPECT_EQ(StartupOutputFolderText(host, "/home/u/Desktop"), "");
}

// The desktop path is checked before the stored text: an empty one throws even though the stored
// "/stored/" would otherwise win.
TEST(OutputFolderTest, NoDesktopIsAnErrorEvenWithAStoredText) {
  test::FakeHost host;
  host.settings["Text1"] = "/stored/";
  EXPECT_THROW(StartupOutputFolderText(host, ""), common::Error);
}

// StoreOutputFolder writes "Text1" for any text, including an empty one and a nonexistent folder
// with surrounding spaces, without checking it.
TEST(OutputFolderTest, EveryChangeIsStoredUnchecked) {
  test::FakeHost host;
  for (const std::string text : {"/a", "", " /no such folder "}) {
    StoreOutputFolder(host, text);
    EXPECT_EQ(host.settings["Text1"], text);
  }
}

// BrowseOutputFolder opens the dialog at the stored "LastFolder" and also puts that start into the
// session state. It stores the pick under "LastFolderDot" exactly as picked and returns it with a
// separator added only when one is missing, so "/" stays "/". It never writes "Text1".
TEST(OutputFolderTest, APickedFolderGetsItsSeparatorAndIsStoredAsPicked) {
  const struct {
    std::string picked, boxText;
  } cases[] = {{"/mail/out", "/mail/out/"}, {"/", "/"}, {"/mail/out/", "/mail/out/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    test::FakeHost host;
    common::SessionState state;
    host.settings["LastFolder"] = "/mail/in";
    host.folderAnswers.push_back(c.picked);
    EXPECT_EQ(BrowseOutputFolder(host, state), c.boxText);
    EXPECT_EQ(host.lastBrowseTitle, "Please select folder:");
    EXPECT_EQ(host.lastBrowseStart, "/mail/in");
    EXPECT_EQ(state.browseStartFolder, "/mail/in");
    EXPECT_EQ(host.settings["LastFolderDot"], c.picked);
    EXPECT_EQ(host.settings.count("Text1"), 0u); // the box's change stores it
  }
}

// An empty answer means the dialog was cancelled: the result is nullopt and nothing is stored.
// With no "LastFolder" setting the dialog starts at "", and the stale start folder in the state is
// overwritten with "".
TEST(OutputFolderTest, CancelChangesNothingAndTheStartDefaultsToEmpty) {
  test::FakeHost host;
  common::SessionState state;
  state.browseStartFolder = "/stale";
  host.folderAnswers.push_back("");
  EXPECT_EQ(BrowseOutputFolder(host, state), std::nullopt);
  EXPECT_EQ(host.lastBrowseStart, "");
  EXPECT_EQ(state.browseStartFolder, "");
  EXPECT_TRUE(host.settings.empty());
}

/// A host whose settings store fails to write.
class FailingStoreHost : public test::FakeHost {
public:
  // Every settings write throws, so any store attempted by the code under test fails.
  void WriteSetting(const std::string& key, const std::string&) override {
    throw common::Error("cannot write setting " + key);
  }
};

// The failed store of "LastFolderDot" becomes exactly one report that begins with the error text
// and then a location line. The picked folder still comes back with its separator.
TEST(OutputFolderTest, AFailedStoreIsReportedAndTheChoiceStillReachesTheBox) {
  test::ReportRecorder reports;
  FailingStoreHost host;
  common::SessionState state;
  host.folderAnswers.push_back("/mail/out");
  EXPECT_EQ(BrowseOutputFolder(host, state), "/mail/out/");
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0].rfind(
                "cannot write setting LastFolderDot\r\nin Quillnest2021/08/31.Form1.PushButton6_Click at line 104", 0),
            0u);
}

} // namespace
} // namespace pw::extract
