// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/samples.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/utf8.h"
#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::filelist {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Empty text gives empty text, while an empty key is refused with common::Error.
TEST(ScrambleText, AddsTheKeyAndWrapsBy255) {
  EXPECT_EQ(ScrambleText("", kScrambleKey), "");
  // 'a' + 'b' = 195; 200 + 'r' (114) = 314 - 255 = 59; 'z' + 'i' (105) = 227 - 0.
  EXPECT_EQ(ScrambleText(std::string("a\xC8z"), kScrambleKey), std::string("\xC3;\xE3"));
  // The key repeats after eight characters.
  EXPECT_EQ(ScrambleText(std::string(9, '\x01'), kScrambleKey), "csjtwbmfc");
  EXPECT_EQ(UnscrambleText("csjtwbmfc", kScrambleKey), std::string(9, '\x01'));
  EXPECT_THROW(ScrambleText("x", ""), common::Error);
}

// Eight copies of codes 1 to 255 put every code against every key position, and none of them may
// scramble to a NUL byte.
TEST(ScrambleText, EveryCodeFrom1To255SurvivesTheSettingsStore) {
  std::string text;
  for (int repeat = 0; repeat < 8; ++repeat) { // every code meets every key letter
    for (int code = 1; code <= 255; ++code) {
      text += static_cast<char>(code);
    }
  }
  const std::string scrambled = ScrambleText(text, kScrambleKey);
  EXPECT_EQ(scrambled.find('\0'), std::string::npos);

  // SnapshotSettingText turns the bytes into text the settings store keeps: valid UTF-8 with one
  // character per byte, so ScrambledFromSettingText gets the same bytes back.
  test::FakeHost host;
  host.WriteSetting("Snapshot", SnapshotSettingText(scrambled));
  const std::string stored = host.ReadSetting("Snapshot", "");
  ASSERT_TRUE(common::DecodeUtf8(stored).has_value()) << "the stored text must be valid text";
  EXPECT_EQ(common::CountCharacters(stored), text.size());
  EXPECT_EQ(UnscrambleText(ScrambledFromSettingText(stored), kScrambleKey), text);

  // A NUL byte does not come back as itself but as 0xFF, so only codes 1 to 255 make the round
  // trip.
  EXPECT_EQ(UnscrambleText(ScrambleText(std::string(1, '\0'), kScrambleKey), kScrambleKey), "\xFF");
  // A character outside the one-byte-per-character form is not a stored scramble and gives empty
  // text.
  EXPECT_EQ(ScrambledFromSettingText("\xE2\x82\xAC"), "") << "not a stored scramble";
}

// The callback runs once per character of either call: 4 + 3 = 7.
TEST(ScrambleText, LetsEventsRunForEveryCharacter) {
  int events = 0;
  ScrambleText("abcd", kScrambleKey, [&] { ++events; });
  UnscrambleText("abc", kScrambleKey, [&] { ++events; });
  EXPECT_EQ(events, 7);
}

class SamplesTest : public test::TempDirTest {
protected:
  // The temporary folder stands as the program folder, and samples are expected under its Samples
  // folder.
  std::string Program() const { return m_temp.path().string(); }
  std::string Sample(const std::string& name) const { return Program() + "/Samples/" + name; }
  // Reverses both steps of storing: the setting text back to scrambled bytes, then the scramble
  // back to the bar-joined list.
  std::string StoredList() const {
    return UnscrambleText(ScrambledFromSettingText(m_host.settings.at("Snapshot")), kScrambleKey);
  }
  void MakeSamples() const {
    // Written out of order, so the recorded a, b, c order shows the list is sorted by name.
    for (const char* name : {"c.eml", "a.eml", "b.eml"}) {
      m_temp.WriteFile(std::string("Samples/") + name, "x");
    }
  }

  test::FakeHost m_host;
  test::ReportRecorder m_reports;
};

TEST_F(SamplesTest, TheRecordedListJoinsThePathsWithBars) {
  MakeSamples();
  RecordSampleListAtFirstStart(m_host, Program());
  EXPECT_EQ(StoredList(), Sample("a.eml") + "|" + Sample("b.eml") + "|" + Sample("c.eml"));

  // Later starts keep the recording, even when the folder changed.
  m_temp.WriteFile("Samples/d.eml", "x");
  // The Snapshot setting is already filled, so d.eml stays out of the recording.
  RecordSampleListAtFirstStart(m_host, Program());
  EXPECT_EQ(StoredList(), Sample("a.eml") + "|" + Sample("b.eml") + "|" + Sample("c.eml"));
}

TEST_F(SamplesTest, NoSampleFolderRecordsNothingAndIsTriedAgain) {
  // Without a Samples folder the setting is left empty. AddSampleFiles then adds nothing but still
  // asks the question, and the empty setting lets a later start record.
  RecordSampleListAtFirstStart(m_host, Program());
  EXPECT_EQ(m_host.settings.at("Snapshot"), "");
  m_host.yesNoAnswers.push_back(false);
  AddSampleFiles(m_host, Program());
  EXPECT_THAT(m_host.rows, IsEmpty());
  EXPECT_THAT(m_host.questions, ElementsAre(kOpenSamplesQuestion));

  MakeSamples();
  RecordSampleListAtFirstStart(m_host, Program());
  EXPECT_EQ(StoredList(), Sample("a.eml") + "|" + Sample("b.eml") + "|" + Sample("c.eml"));
}

TEST_F(SamplesTest, ASecondPressAddsNothingNewAndAsksAgain) {
  MakeSamples();
  RecordSampleList(m_host, Program());
  // The comparison is case-sensitive, so A.EML does not count as a.eml.
  m_host.rows.push_back(Sample("A.EML")); // differs only in case: does not block a.eml
  // The first press is answered yes and opens the folder. The second adds nothing, since every
  // sample is already listed, yet asks again.
  m_host.yesNoAnswers = {true, false};
  AddSampleFiles(m_host, Program());
  AddSampleFiles(m_host, Program());
  EXPECT_THAT(m_host.rows, ElementsAre(Sample("A.EML"), Sample("a.eml"), Sample("b.eml"), Sample("c.eml")));
  EXPECT_EQ(m_host.questions,
            std::vector<std::string>(2, "Would you like this software to open the folder where these sample files are "
                                        "stored (so that you can view them before working with them)?"));
  EXPECT_THAT(m_host.openedFolders, ElementsAre(Program() + "/Samples/"));
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

// The recorded list still names b.eml, but a missing file is not added.
TEST_F(SamplesTest, ADeletedSampleIsSkipped) {
  MakeSamples();
  RecordSampleList(m_host, Program());
  std::filesystem::remove(Sample("b.eml"));
  m_host.yesNoAnswers.push_back(false);
  AddSampleFiles(m_host, Program());
  EXPECT_THAT(m_host.rows, ElementsAre(Sample("a.eml"), Sample("c.eml")));
  EXPECT_THAT(m_host.openedFolders, IsEmpty());
}

TEST_F(SamplesTest, AFailureIsReportedKeepsTheAddedRowsAndAsksNothing) {
  MakeSamples();
  RecordSampleList(m_host, Program());
  // Throwing on b.eml leaves a.eml added and c.eml never tried. The error becomes one report and
  // the question is skipped.
  struct FailingHost : test::FakeHost {
    void AppendRow(const std::string& path) override {
      if (path.ends_with("b.eml")) {
        throw common::Error("list is full");
      }
      FakeHost::AppendRow(path);
    }
  } host;
  // The recorded list lives in the settings, so the failing host needs a copy of them.
  host.settings = m_host.settings;
  AddSampleFiles(host, Program());
  EXPECT_THAT(host.rows, ElementsAre(Sample("a.eml")));
  EXPECT_THAT(host.questions, IsEmpty());
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_THAT(m_reports.texts()[0],
              testing::StartsWith("list is full\r\nin Quillnest2021/08/31.Form1.PushButton5_Click at line 100"));
}

} // namespace
} // namespace pw::filelist
