// SPDX-License-Identifier: GPL-3.0-or-later
// A message file that ends inside an attachment (a download or copy that
// was interrupted) keeps what is there and is reported; a message that only
// lacks its closing delimiter line, as much real mail does, is not.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/report_locations.h"
#include "extract/eml_extract.h"

#include "extract/decode/base64_lenient.h"
#include "support/fake_host.h"
#include "support/mime_text.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

// Builds whole and cut-off messages, runs ExtractAttachmentFromEML on each, and checks the saved
// bytes, the output listing and the cut-off reports. CutBody gives the Base64 text cut at a given
// line and character, and SavedBytes gives the bytes that text decodes to. A report is expected
// only when the file ends inside a Base64 group or inside an unended uuencode body. A whole group,
// a later delimiter line, or text that is not clean Base64 gives no report. The fixture's host and
// session state serve every case in turn.
const std::string kPayload = test::RandomBytes(3000, 7); // 4,000 Base64 characters, 53 lines
// CutBody and SavedBytes assume the lines Base64Lines makes here: 76 characters plus CR LF, which
// is 78 bytes, each carrying 57 payload bytes.
const std::string kBody = test::Base64Lines(kPayload);
const std::string kSecond = test::RandomBytes(100, 8);

/// The Base64 body cut `characters` characters into its line `line`.
std::string CutBody(std::size_t line, std::size_t characters, const std::string& body = kBody,
                    std::size_t lineBytes = 78) {
  // For (20, 10) this keeps 20 * 78 + 10 = 1570 characters; the LF-only case passes 77 for its
  // shorter lines.
  return body.substr(0, line * lineBytes + characters);
}

/// The bytes that the start of the body up to that cut decodes to.
std::string SavedBytes(std::size_t line, std::size_t characters) {
  // A whole group of four characters gives 3 bytes, and a partial group of c characters gives c -
  // 1, so a single character gives none. For (20, 10) this is 20 * 57 + 2 * 3 + 1 = 1147 bytes;
  // (20, 12) ends on a group boundary and gives 1149.
  return kPayload.substr(0, line * 57 + characters / 4 * 3 + (characters % 4 == 0 ? 0 : characters % 4 - 1));
}

// The headers end in the blank line that opens the body; an empty name leaves out the filename
// parameter.
std::string Attachment(const std::string& name, const std::string& encoding = "base64",
                       const std::string& br = "\r\n") {
  return "Content-Type: application/octet-stream" + br + "Content-Transfer-Encoding: " + encoding + br +
         "Content-Disposition: attachment" + (name.empty() ? "" : "; filename=\"" + name + "\"") + br + br;
}

// Writes boundary "b", a text/plain part, and the delimiter that opens the next part, whose
// headers the caller appends; no output file is expected for the text part.
std::string MixedHead(const std::string& br = "\r\n") {
  return "From: a@example.org" + br + "MIME-Version: 1.0" + br + "Content-Type: multipart/mixed; boundary=\"b\"" + br +
         br + "--b" + br + "Content-Type: text/plain" + br + br + "See attached." + br + "--b" + br;
}

struct Saved {
  std::string name;  ///< output file name
  std::string bytes; ///< its content
  bool reported;     ///< reported as cut off
};

struct Case {
  const char* name;
  std::string text;
  std::vector<Saved> saved;
};

// Expected names are "x_" plus the attachment name, with an ordinal in between when there are
// several, as in "x_2_a.bin"; an unnamed attachment gives "x_".
std::vector<Case> Cases() {
  // Gives a begin line and ten 45-byte lines with no end line; the cases add "end" where they want
  // one.
  const std::string uuencoded = test::UuencodeLines(kPayload.substr(0, 450), "u.bin");
  // (20, 12) and (21, 0) stop on a group or line end and are not reported. A delimiter after a
  // partial group also drops the report, though the partial bytes are still saved.
  std::vector<Case> cases = {
      {"MultipartCutInsideAGroup",
       MixedHead() + Attachment("a.bin") + CutBody(20, 10),
       {{"x_a.bin", SavedBytes(20, 10), true}}},
      {"MultipartCutAfterOneCharacterOfAGroup",
       MixedHead() + Attachment("a.bin") + CutBody(20, 1),
       {{"x_a.bin", SavedBytes(20, 1), true}}},
      {"MultipartCutInsideAGroupThenALineBreak",
       MixedHead() + Attachment("a.bin") + CutBody(20, 7) + "\r\n",
       {{"x_a.bin", SavedBytes(20, 7), true}}},
      {"MultipartCutAtTheEndOfAGroup",
       MixedHead() + Attachment("a.bin") + CutBody(20, 12),
       {{"x_a.bin", SavedBytes(20, 12), false}}},
      {"MultipartCutAtTheEndOfALine",
       MixedHead() + Attachment("a.bin") + CutBody(21, 0),
       {{"x_a.bin", SavedBytes(21, 0), false}}},
      {"CompleteWithoutClosingDelimiter", MixedHead() + Attachment("a.bin") + kBody, {{"x_a.bin", kPayload, false}}},
      {"CompleteWithoutClosingDelimiterThenBlankLines",
       MixedHead() + Attachment("a.bin") + kBody + "\r\n \r\n",
       {{"x_a.bin", kPayload, false}}},
      // Text that stops inside a group before a delimiter line is the
      // writer's fault, not a cut: it is all there is.
      {"GroupCutShortBeforeTheClosingDelimiter",
       MixedHead() + Attachment("a.bin") + CutBody(20, 10) + "\r\n--b--\r\n",
       {{"x_a.bin", SavedBytes(20, 10), false}}},
      {"GroupCutShortBeforeTheNextPart",
       MixedHead() + Attachment("a.bin") + CutBody(20, 10) + "\r\n--b\r\n" + Attachment("b.bin") +
           test::Base64Lines(kSecond) + "--b--\r\n",
       {{"x_1_a.bin", SavedBytes(20, 10), false}, {"x_2_b.bin", kSecond, false}}},
      // Text that is no clean Base64 (a placeholder, a stray line) says
      // nothing by its groups: no report.
      {"PlaceholderWithoutClosingDelimiter",
       MixedHead() + Attachment("a.bin") + "<base64 content>\r\n",
       {{"x_a.bin", decode::DecodeBase64Text("base64content"), false}}},
      {"StrayLineInABodyCutInsideAGroup",
       MixedHead() + Attachment("a.bin") + CutBody(10, 0) + "-- \r\n" + CutBody(20, 10).substr(10 * 78),
       {{"x_a.bin", SavedBytes(20, 10), false}}},
      {"SecondOfTwoCut",
       MixedHead() + Attachment("b.bin") + test::Base64Lines(kSecond) + "--b\r\n" + Attachment("a.bin") +
           CutBody(30, 3),
       {{"x_1_b.bin", kSecond, false}, {"x_2_a.bin", SavedBytes(30, 3), true}}},
      {"NestedMultipartCut",
       MixedHead() + "Content-Type: multipart/mixed; boundary=\"inner\"\r\n\r\n--inner\r\n" + Attachment("a.bin") +
           CutBody(5, 6),
       {{"x_a.bin", SavedBytes(5, 6), true}}},
      {"HeadersRunningIntoTheCutBody",
       MixedHead() + Attachment("a.bin").substr(0, Attachment("a.bin").size() - 2) + CutBody(20, 10),
       {{"x_a.bin", SavedBytes(20, 10), true}}},
      {"UnnamedAttachmentCut", MixedHead() + Attachment("") + CutBody(20, 10), {{"x_", SavedBytes(20, 10), true}}},
      {"LineFeedsOnlyCut",
       MixedHead("\n") + Attachment("a.bin", "base64", "\n") + CutBody(20, 10, test::Base64Lines(kPayload, "\n"), 77),
       {{"x_a.bin", SavedBytes(20, 10), true}}},
      {"SinglePartCutInsideAGroup",
       "From: a@example.org\r\nMIME-Version: 1.0\r\n" + Attachment("a.bin") + CutBody(20, 10),
       {{"x_a.bin", SavedBytes(20, 10), true}}},
      {"SinglePartCutAtTheEndOfAGroup",
       "From: a@example.org\r\nMIME-Version: 1.0\r\n" + Attachment("a.bin") + CutBody(20, 8),
       {{"x_a.bin", SavedBytes(20, 8), false}}},
      {"SinglePartWhole",
       "From: a@example.org\r\nMIME-Version: 1.0\r\n" + Attachment("a.bin") + kBody,
       {{"x_a.bin", kPayload, false}}},
      // Cut after the begin line and two lines of 45 bytes.
      {"UuencodeWithoutEnd",
       MixedHead() + Attachment("u.bin", "x-uuencode") + uuencoded.substr(0, 17 + 2 * 63),
       {{"x_u.bin", kPayload.substr(0, 90), true}}},
      {"UuencodeWithEndButNoClosingDelimiter",
       MixedHead() + Attachment("u.bin", "x-uuencode") + uuencoded + "end\r\n",
       {{"x_u.bin", kPayload.substr(0, 450), false}}},
      {"UuencodeWithoutEndBeforeTheClosingDelimiter",
       MixedHead() + Attachment("u.bin", "x-uuencode") + uuencoded + "--b--\r\n",
       {{"x_u.bin", kPayload.substr(0, 450), false}}},
  };
  return cases;
}

class CutOffMessageTest : public test::TempDirTest {
protected:
  CutOffMessageTest() { m_host.outputFolder = (m_temp.path() / "out").string() + "/"; }

  test::FakeHost m_host;
  common::SessionState m_state;
};

TEST_F(CutOffMessageTest, KeepsWhatIsThereAndReportsEachAttachmentTheFileEndsInside) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each case, so the listing check sees only this case's files.
    std::filesystem::remove_all(m_temp.path() / "out");
    std::filesystem::create_directory(m_temp.path() / "out");
    // The message is always x.eml, which is why every expected name starts with "x_".
    const std::string path = m_temp.WriteFile("x.eml", c.text);
    test::ReportRecorder reports;
    ExtractAttachmentFromEML(path, m_host, m_state);

    std::vector<std::string> names;
    std::vector<std::string> expectedReports;
    for (const auto& saved : c.saved) {
      names.push_back(saved.name);
      const std::string file = (m_temp.path() / "out" / saved.name).string();
      EXPECT_TRUE(test::ReadFileBytes(file) == saved.bytes) << saved.name;
      if (saved.reported) {
        // "x_2_a.bin" gives "a.bin", and "x_" gives "", which selects the wording for an unnamed
        // attachment.
        const std::string attachment = saved.name.substr(saved.name.rfind('_') + 1);
        expectedReports.push_back(
            "The message " + path + " ends inside " +
            (attachment.empty() ? "an attachment without a name" : "the attachment " + attachment) +
            "; only its first " + std::to_string(saved.bytes.size()) + " bytes could be saved to " + file + ".");
      }
    }
    // The listing must equal the names exactly, so a missing or an extra file fails the case.
    EXPECT_EQ(test::ListFolder(m_temp.path() / "out"), names);
    EXPECT_EQ(reports.texts().size(), expectedReports.size());
    // The loop is bounded by the shorter list, so a count mismatch, already failed above, cannot
    // index past either list.
    for (std::size_t i = 0; i < std::min(expectedReports.size(), reports.texts().size()); ++i) {
      // Reported by the save's statement: 124 with ordinals, 126 without.
      const std::string& text = reports.texts()[i];
      // rfind at position 0 is a prefix test: the report must start with the expected sentence and
      // may continue after it.
      EXPECT_EQ(text.rfind(expectedReports[i], 0), 0u) << text;
      EXPECT_NE(text.find(common::kExtractAttachmentLocation), std::string::npos) << text;
      EXPECT_NE(text.find(c.saved.size() > 1 ? "at line 124" : "at line 126"), std::string::npos) << text;
    }
  }
}

} // namespace
} // namespace pw::extract
