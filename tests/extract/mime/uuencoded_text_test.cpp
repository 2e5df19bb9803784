// SPDX-License-Identifier: GPL-3.0-or-later
// Files uuencoded into the plain text of a part are attachments in the
// text's place; the text itself is none.

#include <gtest/gtest.h>

#include "extract/mime/message_object.h"
#include "extract/output/output_file.h"
#include "support/mime_text.h"
#include "support/temp_dir.h"

namespace pw::extract::mime {
namespace {

// content is the bytes that SaveContent must write. end is what SaveContent must report; it is
// CutOff only where a block's end line is missing at the end of the file.
struct Expected {
  std::string name;
  std::string content;
  ContentEnd end = ContentEnd::Whole;
};

struct Case {
  const char* label;
  std::string text;
  std::vector<Expected> attachments;
};

// The search restarts past the text just put in, so a replacement that contains what, like "=" by
// "=3D", is not replaced again. After "a=b" becomes "a=3Db", the next search starts at index 4.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Small blocks with modes 644 and 600, each made of one data line, a "`" line and end. The cases
// expect cat.txt to give "Cat" and dog.bin to give "dog".
const std::string kCat = "begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n";
const std::string kDog = "begin 600 dog.bin\r\n#9&]G\r\n`\r\nend\r\n";

// A text/plain message with CRLF headers; any extra headers go before the blank line that opens
// the body.
std::string PlainMessage(const std::string& body, const std::string& headers = "") {
  return "From: a@example.org\r\nSubject: Files\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n" + headers +
         "\r\n" + body;
}

std::vector<Case> Cases() {
  // 300 random bytes, uuencoded under a Latin-1 name that the case expects back in UTF-8.
  const std::string bytes = test::RandomBytes(300, 9);
  const std::string lines = test::UuencodeLines(bytes, "r\xE9sum\xE9.bin") + "end\r\n";
  const std::string multipart = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  // ProseWithBegin gives no attachment, because its begin lines open no block. In
  // BlockAmongRealAttachments the blocks take the place of the unnamed text part. notes.txt stays
  // an attachment with its block as text, less the CRLF that belongs to the delimiter. A missing
  // end line before a delimiter still counts as a Whole block.
  return {
      {"OneBlock", PlainMessage("Here it is:\r\n\r\n" + kCat + "\r\nBye\r\n"), {{"cat.txt", "Cat"}}},
      {"TwoBlocksInOrder",
       PlainMessage("First\r\n" + kCat + "Second\r\n" + kDog),
       {{"cat.txt", "Cat"}, {"dog.bin", "dog"}}},
      {"LineFeedsOnly", PlainMessage(ReplaceAll("Text\n" + kCat, "\r\n", "\n")), {{"cat.txt", "Cat"}}},
      {"NameInLatin1AndLongerFile", PlainMessage(lines), {{"r\xC3\xA9sum\xC3\xA9.bin", bytes}}},
      {"ProseWithBegin", PlainMessage("We begin 644 tests.\r\nbegin 644 reasons to stay\r\nand more prose.\r\n"), {}},
      {"QuotedPrintableText",
       PlainMessage("Sent as quoted-printable:\r\n" + ReplaceAll(lines, "=", "=3D"),
                    "Content-Transfer-Encoding: quoted-printable\r\n"),
       {{"r\xC3\xA9sum\xC3\xA9.bin", bytes}}},
      {"BlockAmongRealAttachments",
       multipart +
           "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n" +
           kCat + kDog + "--b\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n\r\n" + kCat + "--b--\r\n",
       {{"a.pdf", "ABC"}, {"cat.txt", "Cat"}, {"dog.bin", "dog"}, {"notes.txt", kCat.substr(0, kCat.size() - 2)}}},
      {"EndLineMissingWhereTheFileEnds",
       PlainMessage("begin 644 cut.bin\r\n#0V%T\r\n#9&]G\r\n"),
       {{"cut.bin", "Catdog", ContentEnd::CutOff}}},
      {"EndLineMissingBeforeADelimiter",
       multipart + "--b\r\nContent-Type: text/plain\r\n\r\nbegin 644 cut.bin\r\n#0V%T\r\n--b--\r\n",
       {{"cut.bin", "Cat"}}},
  };
}

class UuencodedTextTest : public test::TempDirTest {};

TEST_F(UuencodedTextTest, EachBlockIsAnAttachmentInTheTextsPlace) {
  // Each case rewrites uu.eml and loads it from the file. The count must match first; then each
  // attachment's name, end and saved bytes are compared.
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.label);
    MessageObject message;
    message.LoadFromFile(m_temp.WriteFile("uu.eml", c.text));
    ASSERT_EQ(message.AttachmentCount(), c.attachments.size());
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
      SCOPED_TRACE("attachment " + std::to_string(i + 1));
      EXPECT_EQ(message.FileName(i), c.attachments[i].name);
      output::OutputFile out((m_temp.path() / "saved").string());
      EXPECT_EQ(message.SaveContent(i, out), c.attachments[i].end);
      EXPECT_EQ(test::ReadFileBytes(out.Publish()), c.attachments[i].content);
    }
  }
}

} // namespace
} // namespace pw::extract::mime
