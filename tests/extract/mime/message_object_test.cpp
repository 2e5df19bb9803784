// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/message_object.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "extract/output/output_file.h"
#include "support/message_fixture.h"
#include "support/temp_dir.h"

namespace pw::extract::mime {
namespace {

using test::AllBytes;
using test::FixtureCase;
using test::Repeat;

// Gives the path of a stored .eml fixture, in the form LoadFromFile accepts.
std::string Fixture(const std::string& name) { return test::EmlFixture(name); }

class MessageObjectFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Each case names a fixture and its expected attachments in order: file name and decoded content.
TEST_P(MessageObjectFixtureTest, ListsNamesAndDecodesContentInOrder) { test::ExpectFixtureAttachments(GetParam()); }

// The expected bytes of the attached message saved whole: headers, both parts and the closing
// delimiter with its CRLF.
const std::string kInner = "From: Carol <carol@example.org>\r\n"
                           "To: Ada <ada@example.org>\r\n"
                           "Subject: Quarterly figures\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"inner\"\r\n"
                           "\r\n"
                           "--inner\r\n"
                           "Content-Type: text/plain\r\n"
                           "\r\n"
                           "See the figures.\r\n"
                           "--inner\r\n"
                           "Content-Type: text/csv; name=\"q3.csv\"\r\n"
                           "Content-Disposition: attachment; filename=\"q3.csv\"\r\n"
                           "\r\n"
                           "quarter,amount\r\n"
                           "3,1200\r\n"
                           "--inner--\r\n";

// An attached message without a name of its own is named after its Subject plus ".eml"; a part
// that has a name keeps it. A part without a name is still an attachment, with an empty name.
// Names are returned exactly as written, so "..", slashes and backslashes reach the caller
// unchanged. Messages without attachments, or with inline text only, list none. Uuencoded data
// whose trailing blanks were stripped decodes to the full length, with seven zero bytes at the
// end. An attached message sent as Base64 is saved decoded.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, MessageObjectFixtureTest,
    ::testing::Values(
        FixtureCase{"OneAttachment",
                    "basic/one-attachment.eml",
                    {{"a.pdf", "%PDF-1.4\n% Parcelwick test file\n" + Repeat(AllBytes(), 4)}}},
        FixtureCase{"ThreeAttachmentsInOrder",
                    "basic/three-attachments.eml",
                    {{"a.txt", "alpha"}, {"b.txt", "br\xE4vo = soft break"}, {"c.txt", "charlie"}}},
        FixtureCase{"AttachedMessagesSavedWhole",
                    "basic/nested-message.eml",
                    {{"Quarterly figures.eml", kInner},
                     {"named.eml", "Subject: Ignored because the part has a name\r\n\r\nShort."}}},
        FixtureCase{"InlineImageWithNameAndImageNamedByContentType",
                    "basic/inline-image.eml",
                    {{"logo.png",
                      [] {
                        // The expected logo is the PNG signature followed by the byte values 0, 3,
                        // 6 and so on up to 255.
                        std::string png = "\x89PNG\r\n\x1a\n";
                        for (int i = 0; i < 256; i += 3) {
                          png += static_cast<char>(i);
                        }
                        return png;
                      }()},
                     {"chart.gif",
                      [] {
                        // "GIF89a" followed by 255, 250 and so on down to 5; the loop stops before
                        // 0.
                        std::string gif = "GIF89a";
                        for (int i = 255; i > 0; i -= 5) {
                          gif += static_cast<char>(i);
                        }
                        return gif;
                      }()}}},
        FixtureCase{"PartWithoutName", "basic/no-name.eml", {{"", "unnamed content"}}},
        FixtureCase{"NoAttachment", "basic/no-attachment.eml", {}},
        FixtureCase{"InlineTextOnly", "basic/inline-text-only.eml", {}},
        FixtureCase{"Rfc2047Names",
                    "encodings/rfc2047-names.eml",
                    {{"Hello world.pdf", "one"},
                     {"r\xC3\xA9sum\xC3\xA9.txt", "two"},
                     {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "three"},
                     {"caf\xC3\xA9 menu.txt", "four"}}},
        FixtureCase{"Rfc2231Names",
                    "encodings/rfc2231-names.eml",
                    {{"\xC3\xBC"
                      "bersicht.txt",
                      "one"},
                     {"Gr\xC3\xBC\xC3\x9F"
                      "e.txt",
                      "two"},
                     {"\xC3\xA9t\xC3\xA9 plan.txt", "three"},
                     {"\xC3\xA9t\xC3\xA9.txt", "four"}}},
        FixtureCase{"Base64InPaddedChunks",
                    "encodings/padded-base64-chunks.eml",
                    {{"chunks.txt", "First chunk, 22 bytes\nsecond one: 16 band the last one\n"}}},
        FixtureCase{"UuencodeWithStrippedBlanks",
                    "encodings/uuencode.eml",
                    {{"bytes.bin", AllBytes() + AllBytes() + std::string(7, '\0')}}},
        FixtureCase{"HostileNamesComeBackAsWritten",
                    "broken/hostile-names.eml",
                    {{"../../evil.sh", "echo evil"}, {"a/b\\c", "slashes"}, {"..", "dots"}}},
        FixtureCase{"LeadingLineOfBlanks", "broken/leading-blank-line.eml", {{"kept.txt", "kept"}}},
        FixtureCase{"ClosingBoundaryEndsTheFile", "broken/no-final-line-break.eml", {{"last.txt", "last line\r\n"}}},
        FixtureCase{"Base64EncodedAttachedMessage",
                    "broken/encoded-message-part.eml",
                    {{"Encoded inside.eml",
                      "From: Carol <carol@example.org>\r\nSubject: Encoded inside\r\nContent-Type: text/plain\r\n\r\n"
                      "Wrapped in Base64.\r\n"}}}),
    [](const ::testing::TestParamInfo<FixtureCase>& test) { return test.param.name; });

class MessageObjectTest : public test::TempDirTest {};

TEST_F(MessageObjectTest, AMissingFileIsAnErrorNamingIt) {
  MessageObject message;
  const std::string path = (m_temp.path() / "gone.eml").string();
  try {
    // LoadFromFile must throw common::Error whose message contains the missing path.
    message.LoadFromFile(path);
    FAIL() << "no error";
  } catch (const common::Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  // A failed load leaves the object with no attachments.
  EXPECT_EQ(message.AttachmentCount(), 0u);
}

TEST_F(MessageObjectTest, AFolderOrAPipeIsNoMessage) {
  // Reading a pipe would wait for a writer that never comes (a fault hangs
  // the test until CTest's timeout).
  const std::string pipe = (m_temp.path() / "pipe.eml").string();
  // mkfifo makes a named pipe; ASSERT ends the test if it fails, so the loop never runs against a
  // missing file instead.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // Neither the folder nor the pipe is a regular file: each must throw common::Error and leave no
  // attachments.
  for (const std::string& path : {m_temp.path().string(), pipe}) {
    SCOPED_TRACE(path);
    MessageObject message;
    EXPECT_THROW(message.LoadFromFile(path), common::Error);
    EXPECT_EQ(message.AttachmentCount(), 0u);
  }
}

TEST_F(MessageObjectTest, EmptyAndNonMimeFilesHaveNoAttachments) {
  // An empty file, plain words with no headers, and four binary bytes; the explicit length keeps
  // the leading NUL.
  for (const std::string& text : {std::string(), std::string("just some words\n"), std::string("\0\1\2\3", 4)}) {
    MessageObject message;
    message.LoadFromFile(m_temp.WriteFile("odd.eml", text));
    EXPECT_EQ(message.AttachmentCount(), 0u);
  }
}

TEST_F(MessageObjectTest, LoadingAgainReplacesTheFormerMessage) {
  MessageObject message;
  message.LoadFromFile(Fixture("basic/three-attachments.eml"));
  // The second load must drop all three earlier attachments, not add to them.
  message.LoadFromFile(Fixture("basic/one-attachment.eml"));
  ASSERT_EQ(message.AttachmentCount(), 1u);
  EXPECT_EQ(message.FileName(0), "a.pdf");
  // Index 1 was valid under the first message and is out of range after the reload.
  EXPECT_THROW(message.FileName(1), std::out_of_range);
}

// The Base64 part's closing delimiter follows its header block directly, so the body is empty.
TEST_F(MessageObjectTest, APartWithoutBodyGivesAnEmptyFile) {
  const std::string path = m_temp.WriteFile(
      "cut.eml",
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"c\"\r\n\r\n--c\r\n"
      "Content-Type: application/pdf; name=\"cut.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n--c--\r\n");
  MessageObject message;
  message.LoadFromFile(path);
  ASSERT_EQ(message.AttachmentCount(), 1u);
  output::OutputFile out((m_temp.path() / "out.pdf").string());
  message.SaveContent(0, out);
  // Saving an empty body still publishes a file, with no content.
  EXPECT_EQ(test::ReadFileBytes(out.Publish()), "");
}

/// `levels` multiparts nested in each other, "top.txt" in the outermost
/// and "deep.txt" in the innermost.
std::string NestedMessage(std::size_t levels) {
  // Level 0 is the outer multipart "b0" holding top.txt. With levels = 2, the text is b0 with
  // top.txt, then a part opening multipart b1, deep.txt under b1, then "--b1--" and "--b0--".
  std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\n"
                     "Content-Disposition: attachment; filename=\"top.txt\"\r\n\r\ntop\r\n";
  // Starts at 1 because level 0 is the outer message's own multipart; each step opens boundary
  // b<i> inside b<i-1>.
  for (std::size_t i = 1; i < levels; ++i) {
    text += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
            "\"\r\n\r\n";
  }
  text +=
      "--b" + std::to_string(levels - 1) + "\r\nContent-Disposition: attachment; filename=\"deep.txt\"\r\n\r\ndeep\r\n";
  // `i-- > 0` counts from levels - 1 down to 0 without unsigned wrap-around, closing the innermost
  // boundary first.
  for (std::size_t i = levels; i-- > 0;) {
    text += "--b" + std::to_string(i) + "--\r\n";
  }
  return text;
}

TEST_F(MessageObjectTest, NestingBelowWhatGMimeReadsIsToldNotHidden) {
  MessageObject message;
  // At exactly kDeepestNesting levels, deep.txt is still found and nothing is reported too deep.
  message.LoadFromFile(m_temp.WriteFile("deepest.eml", NestedMessage(kDeepestNesting)));
  ASSERT_EQ(message.AttachmentCount(), 2u);
  EXPECT_EQ(message.FileName(1), "deep.txt");
  EXPECT_FALSE(message.NestedTooDeep());

  // One level more drops the innermost part: only top.txt is listed, and NestedTooDeep says so.
  // The same object is reused, so the flag also shows a reload resetting it.
  message.LoadFromFile(m_temp.WriteFile("too-deep.eml", NestedMessage(kDeepestNesting + 1)));
  ASSERT_EQ(message.AttachmentCount(), 1u);
  EXPECT_EQ(message.FileName(0), "top.txt");
  EXPECT_TRUE(message.NestedTooDeep());
}

} // namespace
} // namespace pw::extract::mime

namespace pw::extract::mime {
namespace {

TEST_F(MessageObjectTest, LinesCrossingReadPiecesAreFound) {
  // A dropped part (headers running into the body) and an attached message
  // whose delimiter lines fall on every position around the 64 KiB pieces
  // the file is read in.
  for (std::size_t filler = 65536 - 240; filler < 65536 - 20; ++filler) {
    SCOPED_TRACE("filler " + std::to_string(filler));
    const std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                             "--a\r\nContent-Type: text/plain\r\n\r\n" +
                             std::string(filler, 'x') +
                             "\r\n--a--\r\n"
                             "--b\r\nContent-Type: text/plain; name=\"lost.txt\"\r\nlost body\r\n"
                             "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner body\r\n--b--\r\n";
    MessageObject message;
    message.LoadFromFile(m_temp.WriteFile("pieces.eml", text));
    // The text part of the alternative is no attachment, so exactly the dropped part and the
    // attached message remain.
    ASSERT_EQ(message.AttachmentCount(), 2u);
    EXPECT_EQ(message.FileName(0), "lost.txt");
    // The attached message has no name of its own, so it is named after its Subject "inner".
    EXPECT_EQ(message.FileName(1), "inner.eml");
    for (std::size_t i = 0; i < 2; ++i) {
      output::OutputFile out((m_temp.path() / ("out" + std::to_string(i))).string());
      message.SaveContent(i, out);
      // The dropped part's body is its single line "lost body", and the attached message is saved
      // whole without its final line break.
      EXPECT_EQ(test::ReadFileBytes(out.Publish()), i == 0 ? "lost body" : "Subject: inner\r\n\r\ninner body");
    }
    // The outputs are removed after each round, so every round starts with no files left from the
    // one before.
    std::filesystem::remove(m_temp.path() / "out0");
    std::filesystem::remove(m_temp.path() / "out1");
  }
}

} // namespace
} // namespace pw::extract::mime
