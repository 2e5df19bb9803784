// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/rawtext/raw_text_parser.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/report_locations.h"
#include "extract/decode/base64_strict.h"
#include "extract/output/output_name.h"
#include "support/fake_host.h"
#include "support/no_room_to_write.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract::rawtext {
namespace {

/// The message as written here, with every "\n" turned into CR LF.
std::string Crlf(std::string_view text) {
  // A CR is inserted before every LF, so text that already holds "\r\n" would end up with
  // "\r\r\n".
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

/// "location at line N" of each report, in order: what failed where.
std::vector<std::string> ReportPlaces(const test::ReportRecorder& reports) {
  // Each report is read as a first line ending in CR LF, then the location, then "\r\r". Only the
  // text between these is kept.
  std::vector<std::string> places;
  for (const auto& text : reports.texts()) {
    const auto start = text.find("\r\n") + 2;
    places.push_back(text.substr(start, text.find("\r\r") - start));
  }
  return places;
}

// The location constant is followed directly by "at line N". The numbers used with it are the
// parser's own report points.
std::string ParserAt(int line) {
  return std::string(common::kParseTextAttachLocation) + "at line " + std::to_string(line);
}
// This is the same form for reports raised by the Base64 decoder.
std::string DecoderAt(int line) {
  return std::string(common::kBase64DecodeLocation) + "at line " + std::to_string(line);
}

class ParseTextAttachTest : public test::TempDirTest {
protected:
  ParseTextAttachTest() {
    std::filesystem::create_directory(m_temp.path() / "out");
    // The output folder text ends in "/", and outputs land only in "out", beside the message
    // files.
    m_host.outputFolder = (m_temp.path() / "out").string() + "/";
  }

  /// Writes `message` as `name` and parses it.
  std::string Parse(const std::string& name, const std::string& message) {
    // The returned path is the form that unrecognizedFilesList records.
    const std::string path = m_temp.WriteFile(name, message);
    ParseTextAttach(path, m_host, m_state);
    return path;
  }

  std::vector<std::string> Written() const { return test::ListFolder(m_temp.path() / "out"); }
  std::string Content(const std::string& name) const { return test::ReadFileBytes(m_temp.path() / "out" / name); }

  test::FakeHost m_host;
  common::SessionState m_state;
  test::ReportRecorder m_reports;
};

// The message has two inline Base64 parts, one with a quoted name containing a space and one with
// a bare name. The text/html part has no inline marker, so it is never counted.
const std::string kTwoInlineParts = Crlf(R"(From: someone@example.org
MIME-Version: 1.0
Content-Type: Multipart/Related; boundary="XyZ"

--XyZ
Content-Type: text/html

<p>Hello</p>
--XyZ
Content-Type: image/png; name="a b.png"
Content-Disposition: inline; filename="a b.png"
Content-Transfer-Encoding: base64
Content-ID: <a>

iVBORw0KGgo=
--XyZ
Content-Disposition: inline; filename=c.gif
Content-Type: image/gif
Content-Transfer-Encoding: base64

R0lGODlh
AQABAA==
--XyZ--
)");

// Outputs are named base_counter_name, with spaces turned into underscores and quotes dropped.
// Each part found gives one progress text and one event run.
TEST_F(ParseTextAttachTest, TwoInlinePartsWithQuotedAndUnquotedNames) {
  Parse("Report.eml", kTwoInlineParts);
  EXPECT_EQ(Written(), (std::vector<std::string>{"Report_1_a_b.png", "Report_2_c.gif"}));
  EXPECT_EQ(Content("Report_1_a_b.png"), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(Content("Report_2_c.gif"), std::string("GIF89a\x01\x00\x01\x00", 10));
  EXPECT_EQ(m_host.progressTexts,
            (std::vector<std::string>{"Processing: Report.eml [1]", "Processing: Report.eml [2]"}));
  EXPECT_EQ(m_host.eventsRun, 2);
  EXPECT_EQ(m_state.unrecognizedFilesList, "");
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ParseTextAttachTest, APartTheFileEndsInsideIsReportedWhenItsGroupsStopShort) {
  // The last part runs to the end of the file: it is never written, and a
  // cut inside a Base64 group says the file was cut off there.
  const std::string head = kTwoInlineParts.substr(0, kTwoInlineParts.find("AQABAA=="));
  const std::string path = Parse("Cut.eml", head + "AQABA");
  EXPECT_EQ(Written(), std::vector<std::string>{"Cut_1_a_b.png"});
  EXPECT_EQ(ReportPlaces(m_reports), std::vector<std::string>{ParserAt(172)});
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_EQ(m_reports.texts()[0].rfind("The message " + path +
                                           " ends inside the attachment c.gif; none of it could "
                                           "be saved.\r\n",
                                       0),
            0u)
      << m_reports.texts()[0];
  // At the end of a group nothing tells a cut from a missing closing line.
  Parse("Whole.eml", head + "AQAB\r\n");
  // The count stays at one, so this second message adds no report of its own.
  EXPECT_EQ(m_reports.texts().size(), 1u);
}

// Only Base64 parts are written. A part that is not Base64 does not advance the counter, so the
// later progress texts still show [2].
TEST_F(ParseTextAttachTest, QuotedPrintableInlinePartIsSkippedWithoutCountingIt) {
  Parse("Mixed.eml", Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename=first.txt
Content-Transfer-Encoding: base64

TWFu
--b
Content-Disposition: inline; filename=second.txt
Content-Transfer-Encoding: quoted-printable

caf=C3=A9
--b
Content-Disposition: inline; filename=third.txt
Content-Transfer-Encoding: 7bit

plain
--b--
)"));
  EXPECT_EQ(Written(), std::vector<std::string>{"Mixed_1_first.txt"});
  EXPECT_EQ(m_host.progressTexts.back(), "Processing: Mixed.eml [2]");
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ParseTextAttachTest, FailedWriteIsReportedAndTheMessageIsRecorded) {
  const std::string path = m_temp.WriteFile("Report.eml", kTwoInlineParts);
  {
    const test::NoRoomToWrite full;
    ParseTextAttach(path, m_host, m_state);
  }
  EXPECT_EQ(ReportPlaces(m_reports), (std::vector<std::string>{ParserAt(176), ParserAt(176)}));
  EXPECT_NE(m_reports.texts()[0].find("File too large"), std::string::npos) << m_reports.texts()[0];
  EXPECT_EQ(m_state.unrecognizedFilesList, "\r\n" + path);
  EXPECT_EQ(m_host.progressTexts.back(), "Processing: Report.eml [2]");
}

// A taken name gets a number before the extension. Parsing the same message again adds "a_b2" and
// "c1" and never touches "mine".
TEST_F(ParseTextAttachTest, ExistingFilesAreNeverReplaced) {
  m_temp.WriteFile("out/Report_1_a_b.png", "mine");
  Parse("Report.eml", kTwoInlineParts);
  EXPECT_EQ(Content("Report_1_a_b.png"), "mine");
  EXPECT_EQ(Content("Report_1_a_b1.png"), "\x89PNG\r\n\x1A\n");
  Parse("Report.eml", kTwoInlineParts);
  EXPECT_EQ(Written(), (std::vector<std::string>{"Report_1_a_b.png", "Report_1_a_b1.png", "Report_1_a_b2.png",
                                                 "Report_2_c.gif", "Report_2_c1.gif"}));
}

// Three inputs give nothing at all: text without "multipart", a file that does not exist, and an
// empty file. None shows progress, reports anything, or is recorded as giving nothing.
TEST_F(ParseTextAttachTest, WithoutMultipartOrFileNothingHappens) {
  Parse("Plain.eml",
        Crlf("Content-Disposition: inline; filename=a.txt\nContent-Transfer-Encoding: base64\n\nTWFu\n--b\n"));
  ParseTextAttach((m_temp.path() / "absent.eml").string(), m_host, m_state);
  Parse("Empty.eml", "");
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(m_state.unrecognizedFilesList, "");
  EXPECT_TRUE(m_host.progressTexts.empty());
  EXPECT_TRUE(m_reports.texts().empty());
}

// ---------------------------------------------------------------------------
// One message each: what the scan writes, what it reports and whether it
// records the message as giving nothing.

struct ScanCase {
  std::string name; ///< of the test
  std::string file; ///< the message file's name, which prefixes the outputs
  std::string message;
  std::map<std::string, std::string> written; ///< file name -> content
  // These are the report locations in order, in the form ReportPlaces produces.
  std::vector<std::string> reportPlaces;
  bool recorded = false; ///< in the list of messages that gave nothing
};

// This lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const ScanCase& c) { return out << c.name; }

// "TW-u" holds a character outside the Base64 alphabet, so the decoder rejects the first body.
const std::string kRejectedThenGood = Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename=broken.bin
Content-Transfer-Encoding: base64

TW-u
--b
Content-Disposition: inline; filename=good.txt
Content-Transfer-Encoding: base64

TWFu
--b--
)");

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

std::vector<ScanCase> ScanCases() {
  // Some cases turn on details of the scan. The end of a file name is found by searching for CR,
  // so a message with LF only gives nothing. The name runs up to that CR, so "; size=3" stays in
  // it with its space turned into "_". Reports 142 and 148 come from a header search that finds no
  // further CR, as traced in ReferenceParse.
  return {
      {"UpperCaseMarkersAreFound",
       "Shout.eml",
       Crlf(R"(CONTENT-TYPE: MULTIPART/MIXED; BOUNDARY=B

--B
CONTENT-DISPOSITION: INLINE; FILENAME=NOTE.TXT
CONTENT-TRANSFER-ENCODING: BASE64

TWFu
--B--
)"),
       {{"Shout_1_NOTE.TXT", "Man"}},
       {},
       false},
      {"LineFeedOnlyMessageGivesNothing", "Report.eml", WithoutCarriageReturns(kTwoInlineParts), {}, {}, true},
      {"MessageWhoseOnlyPartIsQuotedPrintableGivesNothing",
       "Qp.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename=a.txt
Content-Transfer-Encoding: quoted-printable

caf=C3=A9
--b--
)"),
       {},
       {},
       true},
      {"RejectedBodyLeavesNoFile",
       "Broken.eml",
       kRejectedThenGood.substr(0, kRejectedThenGood.find("--b\r\nContent-Disposition: inline; filename=good")) +
           "--b--\r\n",
       {},
       {DecoderAt(132)},
       true},
      {"RejectedBodyStillCountsForTheNumbering",
       "Broken.eml",
       kRejectedThenGood,
       {{"Broken_2_good.txt", "Man"}},
       {DecoderAt(132)},
       false},
      {"NamesFromTheMessageStayInsideTheOutputFolder",
       "Evil.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename="../../x/evil.sh"
Content-Transfer-Encoding: base64

TWFu
--b--
)"),
       {{"Evil_1_.._.._x_evil.sh", "Man"}},
       {},
       false},
      {"ParametersAfterTheFileNameStayInIt",
       "P.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename="a.txt"; size=3
Content-Transfer-Encoding: base64

TWFu
--b--
)"),
       {{"P_1_a.txt;_size=3", "Man"}},
       {},
       false},
      {"InlineMarkerWithoutFileNameGivesNothing",
       "NoName.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; size=4
Content-Transfer-Encoding: base64

TWFu
--b--
)"),
       {},
       {},
       true},
      // ": base64" anywhere later in the message makes the text part look
      // encoded; the decoder rejects its body, and it still takes number 1.
      {"TextPartBeforeABase64PartIsHandedToTheDecoder",
       "Late.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename=note.txt
Content-Transfer-Encoding: 8bit

Hello, world!
--b
Content-Disposition: inline; filename=data.bin
Content-Transfer-Encoding: base64

TWFu
--b--
)"),
       {{"Late_2_data.bin", "Man"}},
       {DecoderAt(132)},
       false},
      // The header skip goes on past any line after which "content" still
      // comes before the next "--": the body starts after the "contentT" line.
      {"ContentInsideTheBodyMovesItsStart",
       "Word.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename=a.bin
Content-Transfer-Encoding: base64

TWFu
contentT
TWFu
--b--
)"),
       {{"Word_1_a.bin", "Man"}},
       {},
       false},
      {"NoDashesBeforeTheFileNameIsReportedAndTakenAsBase64",
       "Bare.eml",
       Crlf(R"(Content-Type: multipart/mixed
Content-Disposition: inline; filename=a.txt

TWFu
--end
)"),
       {{"Bare_1_a.txt", "Man"}},
       {ParserAt(164)},
       false},
      {"NoLineBreakAfterTheHeadersIsReportedAndSkipped",
       "Cut.eml",
       "multipart\r\n--b\r\nContent-Disposition: inline; filename=a.txt\r\n\rxcontent--",
       {},
       {ParserAt(142), ParserAt(148)},
       true},
      // The "--" found for the first part is still held when the second
      // part's header search finds no line break, so the cut fails too.
      {"ALaterPartCutShortAfterItsFileNameIsReportedAndSkipped",
       "Short.eml",
       Crlf(R"(Content-Type: multipart/mixed; boundary=b

--b
Content-Disposition: inline; filename=a.txt
Content-Transfer-Encoding: base64

TWFu
--b
Content-Disposition: inline; filename=b.txt)") +
           "\r",
       {{"Short_1_a.txt", "Man"}},
       {ParserAt(142), ParserAt(148)},
       false},
  };
}

// Each ScanCase runs on a fresh fixture with its own output folder, host, state and recorder.
class ParseTextAttachScanTest : public ParseTextAttachTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ParseTextAttachScanTest, WritesReportsAndRecordsAsExpected) {
  const ScanCase& c = GetParam();
  const std::string path = Parse(c.file, c.message);
  std::map<std::string, std::string> written;
  for (const auto& name : Written()) {
    written[name] = Content(name);
  }
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(ReportPlaces(m_reports), c.reportPlaces);
  // A message is recorded as "\r\n" followed by its path, and only when no file was written.
  EXPECT_EQ(m_state.unrecognizedFilesList, c.recorded ? "\r\n" + path : "");
  // Nothing is written beside the output folder.
  EXPECT_EQ(test::ListFolder(m_temp.path()), (std::vector<std::string>{c.file, "out"}));
}

// The third argument names each instance after its case, so a failure reads as the case's name.
INSTANTIATE_TEST_SUITE_P(Messages, ParseTextAttachScanTest, ::testing::ValuesIn(ScanCases()),
                         [](const ::testing::TestParamInfo<ScanCase>& test) { return test.param.name; });

// ---------------------------------------------------------------------------
// The scan written out as plainly as possible, with 1-based positions, whole
// searches and the line-by-line header skip, to check that the linear scan
// gives the same answers on many generated messages.

struct Outcome {
  std::map<std::string, std::string> files;
  std::vector<std::string> reportPlaces;
  std::vector<std::string> progressTexts;
  std::string unrecognized;
};

class ReferenceScan {
public:
  // Only ASCII A to Z are lowercased, so markers match in any case while other bytes stay as they
  // are.
  explicit ReferenceScan(const std::string& text) : m_text(text), m_lower(text) {
    std::transform(m_lower.begin(), m_lower.end(), m_lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  }

  // Positions are 1-based and 0 means "not found". A start of 0 throws instead of searching, and a
  // start past the end gives 0.
  std::size_t InStr(std::size_t start, const std::string& marker) const {
    if (start == 0) {
      throw std::invalid_argument("start 0");
    }
    if (start > m_text.size()) {
      return 0;
    }
    const auto at = m_lower.find(marker, start - 1);
    return at == std::string::npos ? 0 : at + 1;
  }
  // The match must lie wholly within the first `start` characters, and the position it returns is
  // 1-based.
  std::size_t InStrRev(const std::string& marker, std::size_t start) const {
    const auto at = m_lower.substr(0, start).rfind(marker);
    return at == std::string::npos ? 0 : at + 1;
  }
  // Mid returns the original text while the searches run on the lowercased copy, so file names
  // keep their case.
  std::string Mid(std::size_t start, std::size_t length) const {
    if (start == 0) {
      throw std::invalid_argument("start 0");
    }
    return m_text.substr(start - 1, length);
  }
  std::string MidLower(std::size_t start, std::size_t length) const {
    if (start == 0) {
      throw std::invalid_argument("start 0");
    }
    return m_lower.substr(start - 1, length);
  }

private:
  // Only a reference is kept, so the scan must not outlive the text passed to it.
  const std::string& m_text;
  std::string m_lower;
};

Outcome ReferenceParse(const std::string& text, const std::string& messageName, const std::string& path) {
  Outcome outcome;
  const auto report = [&](int line) { outcome.reportPlaces.push_back(ParserAt(line)); };
  const ReferenceScan s(text);
  // Without "multipart" anywhere nothing happens, not even progress.
  if (s.InStr(1, "multipart") == 0) {
    return outcome;
  }
  // The base is the name up to its last dot, and a name without a dot is kept whole.
  const std::string base = messageName.substr(0, messageName.rfind('.'));
  // `dash` lives outside the per-part lambda, so the value found for one part is still held when a
  // later part's header search fails.
  std::size_t searchStart = 1, inlinePos = 0, dash = 0;
  int counter = 1;
  bool nothingWritten = true;
  // Progress is pushed before each search. A multipart text with no inline marker therefore still
  // shows one "[1]", and the loop then ends because searchStart is still 1.
  do {
    outcome.progressTexts.push_back("Processing: " + messageName + " [" + std::to_string(counter) + "]");
    std::size_t boundary = 0;
    inlinePos = s.InStr(searchStart, ": inline;");
    if (inlinePos == 0) {
      continue;
    }
    // The lambda is called at once, so each `return` abandons just this part and execution falls
    // through to choosing the next search start.
    [&] {
      const std::size_t namePos = s.InStr(inlinePos, "filename=");
      if (namePos == 0)
        return;
      const std::size_t nameEnd = s.InStr(namePos, "\r");
      if (nameEnd == 0)
        return;
      // The 9 skipped characters are "filename=". For example, `filename="a b.png"` gives `"a
      // b.png"`, which becomes `a_b.png`.
      std::string name = s.Mid(namePos + 9, nameEnd - namePos - 9);
      std::replace(name.begin(), name.end(), ' ', '_');
      std::erase(name, '"');
      // Searching from nameEnd finds nameEnd itself, so p is the character just after the name's
      // CR.
      std::size_t p = s.InStr(nameEnd, "\r") + 1;
      std::size_t headerEnd = 0;
      std::size_t content = 0;
      // This is the header skip. headerEnd is the next CR from p, and while the text from it to
      // the next "--" contains "content", p moves one line on. The body thus starts at the CR
      // after which no "content" comes before the next "--".
      do {
        headerEnd = s.InStr(p, "\r");
        try {
          dash = s.InStr(headerEnd, "--");
        } catch (const std::invalid_argument&) {
          // With no CR left, headerEnd is 0 and the search throws. That gives report 142, and dash
          // keeps its earlier value.
          report(142);
        }
        content = 0;
        if (dash != 0) {
          try {
            const std::string rest = s.MidLower(headerEnd, dash - headerEnd);
            content = rest.find("content") == std::string::npos ? 0 : 1;
          } catch (const std::invalid_argument&) {
            // A stale nonzero dash with headerEnd 0 makes MidLower throw too, giving report 148.
            // content stays 0, which ends the loop.
            report(148);
          }
          p = headerEnd + 1;
        }
      } while (content != 0);
      if (headerEnd == 0)
        return;
      bool isBase64 = false;
      // ": base64" anywhere after the name counts, even in a later part, which is why the 8bit
      // note in "Late.eml" reaches the decoder.
      if (s.InStr(nameEnd, ": base64") != 0) {
        isBase64 = true;
      } else {
        // When no "--" comes before the name, q is 0 and the search throws. That gives report 164,
        // and the part is taken as Base64, as in the "Bare.eml" case.
        const std::size_t q = s.InStrRev("--", nameEnd);
        try {
          if (s.InStr(q, ": base64") != 0) {
            isBase64 = true;
          }
        } catch (const std::invalid_argument&) {
          report(164);
          isBase64 = true;
        }
      }
      if (!isBase64)
        return;
      // The body runs from the header's CR to the next "--". With none, the part is neither
      // written nor counted.
      boundary = s.InStr(headerEnd, "--");
      if (boundary == 0)
        return;
      const std::string body = s.Mid(headerEnd, boundary - headerEnd);
      // Reports raised while decoding are gathered here and appended in order to the parser's own.
      test::ReportRecorder decoderReports;
      const std::optional<std::string> decoded = decode::TryBase64Decode(body);
      for (const auto& place : ReportPlaces(decoderReports)) {
        outcome.reportPlaces.push_back(place);
      }
      // Only a successful decode yields a file, but the counter advances either way, so a rejected
      // body still uses up its number.
      if (decoded) {
        const std::string component = output::BuildAttachmentFileName(base, counter, name);
        // The reference keeps one map entry per name, so it requires names within a message to be
        // distinct instead of modelling the numbered suffix.
        EXPECT_EQ(outcome.files.count(component), 0u);
        outcome.files[component] = *decoded;
        nothingWritten = false;
      }
      ++counter;
    }();
    // The next search starts at the boundary when one was found. Otherwise it starts 9 characters
    // past the current marker, ": inline;". Finding nothing gives 0, which ends the loop.
    searchStart = boundary != 0 ? s.InStr(boundary, ": inline;") : s.InStr(inlinePos + 9, ": inline;");
    inlinePos = searchStart;
  } while (searchStart > 1);
  if (nothingWritten) {
    outcome.unrecognized = "\r\n" + path;
  }
  return outcome;
}

/// A multipart message of random parts, markers in random case, with some
/// damage of the kinds that steer the scan.
std::string RandomMessage(std::mt19937& random) {
  const auto pick = [&](std::initializer_list<const char*> options) {
    // The option is chosen by the random value modulo the number of options.
    return std::string(*(options.begin() + random() % options.size()));
  };
  const auto shout = [&](std::string text) {
    // One message in four has markers in mixed case, with each lowercase letter raised to upper
    // case half the time.
    if (random() % 4 == 0) {
      for (char& c : text) {
        if (random() % 2 && c >= 'a' && c <= 'z') {
          c = static_cast<char>(c - 'a' + 'A');
        }
      }
    }
    return text;
  };
  std::string message = shout("Content-Type: multipart/mixed; boundary=b") + "\n\n";
  // There are 0 to 5 parts. With 0, only the header and the closing line remain.
  const int parts = static_cast<int>(random() % 6);
  for (int part = 0; part < parts; ++part) {
    message += "--b\n";
    // The header choices include inline without a file name, attachments and encodings other than
    // Base64. Body lines such as "contentT" and "TW-u" steer the header skip and the decoder.
    std::vector<std::string> headers = {
        shout(pick({"Content-Disposition: inline; filename=\"a b.txt\"", "Content-Disposition: inline; filename=c.bin",
                    "Content-Disposition: inline", "Content-Disposition: attachment; filename=d.bin",
                    "Content-Disposition: inline; size=1"})),
        shout(pick({"Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: quoted-printable",
                    "Content-Transfer-Encoding: 7bit", "X-Note: none"})),
        shout(pick({"Content-Type: text/plain", "Content-ID: <x>", "X-Mailer: test"}))};
    std::shuffle(headers.begin(), headers.end(), random);
    for (const auto& h : headers) {
      message += h + "\n";
    }
    message += "\n";
    const int lines = static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) {
      message += pick({"TWFuTWFu", "TWE=", "contentT", "caf=C3=A9", "AAAA", "TW-u", "QUJD"}) + "\n";
    }
  }
  message += "--b--\n";
  std::string text = Crlf(message);
  // Up to three damages are applied. About a third delete 1 to 6 characters at a random place, and
  // the rest insert a marker anywhere.
  const int damages = static_cast<int>(random() % 4);
  for (int d = 0; d < damages; ++d) {
    const std::string damage = pick({"--", "\r", "\n", "content", ": base64", ": inline;", "filename=", "\"", " "});
    if (random() % 3 == 0 && !text.empty()) {
      text.erase(random() % text.size(), 1 + random() % 6);
    } else {
      text.insert(random() % (text.size() + 1), damage);
    }
  }
  // One text in ten loses every CR, which drives the file-name search to fail.
  if (random() % 10 == 0) {
    std::erase(text, '\r');
  }
  return text;
}

TEST(ParseTextAttachEquivalence, GivesTheSameAnswersAsThePlainScan) {
  test::TempDir temp;
  // The fixed seed makes a failing round reproducible, and each round writes into its own output
  // folder so outputs never mix.
  std::mt19937 random(2024);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string text = RandomMessage(random);
    const std::string name = "m" + std::to_string(round) + ".eml";
    const std::string path = temp.WriteFile(name, text);
    const auto folder = temp.path() / ("out" + std::to_string(round));
    std::filesystem::create_directory(folder);

    const Outcome expected = ReferenceParse(text, name, path);

    test::FakeHost host;
    host.outputFolder = folder.string() + "/";
    common::SessionState state;
    Outcome actual;
    {
      // The recorder covers only the parse, so what it holds comes from ParseTextAttach alone.
      test::ReportRecorder reports;
      ParseTextAttach(path, host, state);
      actual.reportPlaces = ReportPlaces(reports);
    }
    for (const auto& file : test::ListFolder(folder)) {
      actual.files[file] = test::ReadFileBytes(folder / file);
    }
    actual.progressTexts = host.progressTexts;
    actual.unrecognized = state.unrecognizedFilesList;

    // The message text goes with each failure so the round can be replayed by hand.
    EXPECT_EQ(actual.files, expected.files) << text;
    EXPECT_EQ(actual.reportPlaces, expected.reportPlaces) << text;
    EXPECT_EQ(actual.progressTexts, expected.progressTexts) << text;
    EXPECT_EQ(actual.unrecognized, expected.unrecognized) << text;
  }
}

} // namespace
} // namespace pw::extract::rawtext
