// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/resume.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

// Tests the resume support: CSV field quoting and splitting, the Manifest that records what a run
// saved, and the ResumeState that reads a manifest back to tell which messages need no second
// pass. The parameterized fixture runs each manifest test once with a ".csv" and once with a
// ".jsonl" file. In every test a Manifest is written inside its own scope, so it is destroyed
// before ResumeState::Load opens the same file. The tests check which messages count as done and
// how a manifest cut in the middle of a record is cut back so it can be appended to. They also
// check that a manifest that cannot be read is refused with an error naming it and is left as it
// was.
TEST(ResumeTest, CsvRecordsReadBackWhatWasWritten) {
  // The cases include one empty field and two empty fields, which must stay distinct records, as
  // well as commas, quotes, CR and LF inside fields, and bytes that are not ASCII.
  const std::vector<std::vector<std::string>> cases = {
      {""},
      {"", ""},
      {"plain", "a,b", "say \"hi\"", ""},
      {"two\r\nlines", "cr\r", "lf\n", "\"\"", ","},
      {"caf\xc3\xa9", "tail,"},
  };
  for (const auto& fields : cases) {
    std::string record;
    for (const auto& field : fields) {
      // The address test is true only for the first field, so commas go between fields and never
      // before the first.
      record += (&field == fields.data() ? "" : ",") + CsvField(field);
    }
    EXPECT_EQ(SplitCsvRecord(record), fields) << record;
  }
}

TEST(ResumeTest, CsvRecordsThatAreNotWellFormedAreRefused) {
  // In each record a quote is out of place: never closed, followed by text, inside an unquoted
  // field, left open after an escaped "" pair, or opened in the second field without being closed.
  for (const char* record : {"\"open", "\"closed\"text", "a\"b", "\"a\"\"", "x,\"y"}) {
    EXPECT_EQ(SplitCsvRecord(record), std::nullopt) << record;
  }
}

// The file's modification time moves by one second while its size and bytes stay the same, so only
// the time part of its stamp changes.
void MoveModificationTime(const std::string& path) {
  const auto time = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, time + std::chrono::seconds(1));
}

// Every record has the same size and a note with quotes, a comma and a line break, so each one has
// to be quoted and spans two lines.
ManifestRecord Record(const std::string& message, std::uint64_t number, const std::string& name, RecordStatus status) {
  ManifestRecord record;
  record.message = message;
  record.number = number;
  record.name = name;
  record.saved = name;
  record.size = 5;
  record.status = status;
  record.note = "a \"quoted\", note\nover two lines";
  return record;
}

/// Both formats, each test once per format.
class ResumeFormatTest : public test::TempDirTest, public ::testing::WithParamInterface<const char*> {
protected:
  // The file extension is the test parameter, and it is the only thing that differs between the
  // two runs.
  std::string ManifestPath() const { return (m_temp.path() / (std::string("run.") + GetParam())).string(); }
  std::string Message(const std::string& name, const std::string& bytes = "From: a\r\n\r\nbody\r\n") const {
    return m_temp.WriteFile(name, bytes);
  }
  // value() throws if no stamp can be taken, which fails the test at that point.
  static FileStamp StampOf(const std::string& path) { return FileStamp::Of(path).value(); }
};

TEST_P(ResumeFormatTest, DoneIsWhatWasReadToTheEndUnchangedAndWithoutFailure) {
  const std::string saved = Message("saved.eml");
  const std::string bare = Message("no-attachments.eml");
  const std::string failed = Message("failed.eml");
  const std::string unfinished = Message("unfinished.eml");
  const std::string box = Message("box.mbox");
  const std::string badBox = Message("bad.mbox");
  const std::string changedTime = Message("changed-time.eml");
  const std::string changedSize = Message("changed-size.eml");
  // The byte E9 on its own is not UTF-8, yet the message must still be found done, as the last
  // case expects.
  const std::string latin1 = Message("caf\xe9.eml"); // no UTF-8: JSON writes it changed
  {
    Manifest manifest(ManifestPath());
    manifest.Add(Record(saved, 0, "a.pdf", RecordStatus::Saved));
    // A Duplicate record does not keep the message from being done.
    manifest.Add(Record(saved, 0, "b.pdf", RecordStatus::Duplicate));
    EXPECT_TRUE(manifest.MarkDone(saved, 0, StampOf(saved)));
    EXPECT_TRUE(manifest.MarkDone(bare, 0, StampOf(bare)));
    manifest.Add(Record(failed, 0, "a.pdf", RecordStatus::Saved));
    manifest.Add(Record(failed, 0, "b.pdf", RecordStatus::Failed));
    // A Failed record makes MarkDone refuse and return false.
    EXPECT_FALSE(manifest.MarkDone(failed, 0, StampOf(failed)));
    manifest.Add(Record(unfinished, 0, "a.pdf", RecordStatus::Saved));
    // The message has records but no done mark.
    manifest.EndMessage(); // and then the run stopped
    manifest.Add(Record(box, 1, "one.txt", RecordStatus::Saved));
    EXPECT_TRUE(manifest.MarkDone(box, 1, StampOf(box)));
    EXPECT_TRUE(manifest.MarkDone(box, 2, StampOf(box)));
    // Number 0 is marked after the numbered messages of the box.
    EXPECT_TRUE(manifest.MarkDone(box, 0, StampOf(box)));
    manifest.Add(Record(badBox, 1, "one.txt", RecordStatus::Failed));
    EXPECT_FALSE(manifest.MarkDone(badBox, 1, StampOf(badBox)));
    EXPECT_TRUE(manifest.MarkDone(badBox, 2, StampOf(badBox)));
    // Once one message of the box has failed, marking number 0 is refused, while message 2 stays
    // done on its own.
    EXPECT_FALSE(manifest.MarkDone(badBox, 0, StampOf(badBox)));
    EXPECT_TRUE(manifest.MarkDone(changedTime, 0, StampOf(changedTime)));
    EXPECT_TRUE(manifest.MarkDone(changedSize, 0, StampOf(changedSize)));
    EXPECT_TRUE(manifest.MarkDone(latin1, 0, StampOf(latin1)));
  }
  // Both stamps change only after the manifest is closed, so the stamps it recorded no longer
  // match the files.
  MoveModificationTime(changedTime);
  Message("changed-size.eml", "From: a\r\n\r\nlonger body\r\n");

  const ResumeState state = ResumeState::Load(ManifestPath());
  // A manifest whose writer ran to the end has no cut record.
  EXPECT_FALSE(state.CutLastRecord());
  // The paths are held by reference, which works because the strings above outlive the array.
  const struct {
    const std::string& path;
    std::uint64_t number;
    bool done;
  } cases[] = {
      {saved, 0, true},  {bare, 0, true},         {failed, 0, false},      {unfinished, 0, false}, {box, 0, true},
      {box, 1, true},    {box, 2, true},          {box, 3, false},         {badBox, 0, false},     {badBox, 1, false},
      {badBox, 2, true}, {changedTime, 0, false}, {changedSize, 0, false}, {saved, 1, false},      {latin1, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state.IsDone(c.path, c.number), c.done) << c.path << " #" << c.number;
  }
  EXPECT_FALSE(state.IsDone((m_temp.path() / "never.eml").string()));
  std::filesystem::remove(saved);
  // IsDone checks the file on disk, not only the manifest entry.
  EXPECT_FALSE(state.IsDone(saved)) << "a file that is gone is not taken as done";
}

TEST_P(ResumeFormatTest, ACutLastRecordIsCutOffAndTheManifestGoesOnAfterTheWholeOnes) {
  const std::string first = Message("first.eml");
  const std::string second = Message("second.eml");
  const std::string third = Message("third.eml");
  {
    Manifest manifest(ManifestPath());
    manifest.Add(Record(first, 0, "a.pdf", RecordStatus::Saved));
    manifest.MarkDone(first, 0, StampOf(first));
  }
  // The bytes of a manifest that holds only the first message, header included for CSV.
  const std::string whole = test::ReadFileBytes(ManifestPath());
  // The records of the next message as a stopped run leaves them: cut in
  // the middle of the note, a quoted field that spans two lines, and in
  // the middle of a line.
  {
    Manifest manifest((m_temp.path() / (std::string("next.") + GetParam())).string());
    manifest.Add(Record(second, 0, "b.pdf", RecordStatus::Saved));
    manifest.MarkDone(second, 0, StampOf(second));
  }
  // A second manifest in the same format provides the exact records a run writes for the next
  // message.
  std::string next = test::ReadFileBytes(m_temp.path() / (std::string("next.") + GetParam()));
  if (std::string(GetParam()) == "csv") {
    // Records appended to an existing manifest carry no header, so it is dropped from them.
    next.erase(0, next.find('\n') + 1); // its header
  }
  // The `done` record is the last line; the attachment's may span two.
  const std::size_t doneStart = next.rfind('\n', next.size() - 2) + 1;
  // The three cuts fall inside the two-line note, at the start of the attachment record's name,
  // and just before the final newline.
  for (const std::size_t cut : {next.find("two lines") - 1, next.find("b.pdf"), next.size() - 1}) {
    SCOPED_TRACE(cut);
    {
      std::ofstream out(ManifestPath(), std::ios::binary | std::ios::trunc);
      // The file is rewritten as the whole first message followed by a partial second one.
      out << whole << next.substr(0, cut);
    }
    const ResumeState state = ResumeState::Load(ManifestPath());
    EXPECT_TRUE(state.CutLastRecord());
    // A cut before the done record drops everything of the second message. A cut inside the done
    // record keeps the whole attachment record and drops only the done line.
    EXPECT_EQ(test::ReadFileBytes(ManifestPath()), whole + next.substr(0, cut >= doneStart ? doneStart : 0));
    EXPECT_TRUE(state.IsDone(first));
    EXPECT_FALSE(state.IsDone(second));
  }

  {
    // Append continues the existing file rather than starting a new one.
    Manifest manifest(ManifestPath(), Manifest::Opening::Append);
    manifest.Add(Record(second, 0, "b.pdf", RecordStatus::Saved));
    manifest.MarkDone(second, 0, StampOf(second));
    manifest.MarkDone(third, 0, StampOf(third));
  }
  const std::string text = test::ReadFileBytes(ManifestPath());
  EXPECT_EQ(text.substr(0, whole.size()), whole);
  // The search starts at 1 so that a CSV header at offset 0 is skipped. For jsonl the header text
  // should never appear at all.
  EXPECT_EQ(text.find("message,number", 1), std::string::npos) << "a second header:\n" << text;
  const ResumeState state = ResumeState::Load(ManifestPath());
  EXPECT_FALSE(state.CutLastRecord());
  // first, second and third: the second is counted once, after its done record was lost and then
  // written again.
  EXPECT_EQ(state.DoneCount(), 3U);
  for (const auto& path : {first, second, third}) {
    EXPECT_TRUE(state.IsDone(path)) << path;
  }
}

TEST_P(ResumeFormatTest, NoManifestYetIsNothingDoneAndAppendingStartsOne) {
  const ResumeState state = ResumeState::Load(ManifestPath());
  EXPECT_EQ(state.DoneCount(), 0U);
  // Loading from a missing manifest creates no file.
  EXPECT_FALSE(std::filesystem::exists(ManifestPath()));
  const std::string message = Message("m.eml");
  {
    Manifest manifest(ManifestPath(), Manifest::Opening::Append);
    manifest.MarkDone(message, 0, StampOf(message));
  }
  EXPECT_TRUE(ResumeState::Load(ManifestPath()).IsDone(message));
}

INSTANTIATE_TEST_SUITE_P(Formats, ResumeFormatTest, ::testing::Values("csv", "jsonl"));

// Each file in the cases must make Load throw a common::Error whose text contains the file's path.
TEST(ResumeTest, AManifestThatCannotBeResumedIsAnErrorNamingIt) {
  const test::TempDir temp;
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"old.csv",
       "message,number,message_id,date,from,subject,name,saved,size,sha256,mime_type,inline,status,note\r\n"},
      {"short.csv", nullptr},
      {"broken.csv", nullptr},
      {"broken.jsonl", "{\"message\":\"a.eml\"}\nnot json\n{\"message\":\"b.eml\"}\n"},
  };
  std::string header;
  for (const auto& column : Manifest::Columns()) {
    header += (header.empty() ? "" : ",") + column;
  }
  for (const auto& c : cases) {
    // A null text stands for the current header built from Manifest::Columns().
    std::string text = c.text != nullptr ? c.text : header + "\r\n";
    if (std::string(c.name) == "short.csv") {
      // A record with far fewer fields than there are columns.
      text += "a.eml,,done\r\n";
    } else if (std::string(c.name) == "broken.csv") {
      // The field count is right, so only the quote followed by text is at fault.
      text += "\"a\"b" + std::string(Manifest::Columns().size() - 1, ',') + "\r\n";
    }
    const std::string path = temp.WriteFile(c.name, text);
    try {
      ResumeState::Load(path);
      // This line is reached only if Load did not throw.
      ADD_FAILURE() << c.name;
    } catch (const common::Error& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    // A manifest that is refused is neither cut back nor rewritten.
    EXPECT_EQ(test::ReadFileBytes(path), text) << c.name << " was changed";
  }
}

} // namespace
} // namespace pw::extract
