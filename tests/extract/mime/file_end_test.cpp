// SPDX-License-Identifier: GPL-3.0-or-later
// A body or attached message that runs to the end of a file without a
// final line break is saved as the file holds it: the line break the
// parser is given after the file's last byte belongs to no part, on every
// way a message is read.

#include <gtest/gtest.h>

#include "extract/mime/message_object.h"
#include "extract/output/output_file.h"
#include "support/mime_text.h"
#include "support/temp_dir.h"

namespace pw::extract::mime {
namespace {

struct Case {
  const char* label;
  std::string head;    ///< the message up to where `before` goes
  std::string tail;    ///< the rest, which ends the file
  std::string name;    ///< of the last attachment
  std::string content; ///< of the last attachment
};

const std::string kMultipart = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
const std::string kInner = "From: c@example.org\r\nSubject: Inner\r\n\r\nNo line break after this";

std::vector<Case> Cases() {
  return {
      {"OnePartMessage", "MIME-Version: 1.0\r\nContent-Type: text/plain; name=\"s.txt\"\r\n\r\n", "test SMIME", "s.txt",
       "test SMIME"},
      {"LastPartWithoutClosingDelimiter", kMultipart,
       "--b\r\nContent-Type: text/plain; name=\"last.txt\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\nlast line",
       "last.txt", "last line"},
      {"BinaryBodyEndingInCr", kMultipart,
       "--b\r\nContent-Type: application/octet-stream; name=\"cr.bin\"\r\nContent-Transfer-Encoding: binary\r\n\r\n"
       "one\r\ntwo\r",
       "cr.bin", "one\r\ntwo\r"},
      {"AttachedMessageWithoutClosingDelimiter", kMultipart, "--b\r\nContent-Type: message/rfc822\r\n\r\n" + kInner,
       "Inner.eml", kInner},
      {"AttachedMessageBeforeAClosingDelimiterThatEndsTheFile", kMultipart,
       "--b\r\nContent-Type: message/rfc822\r\n\r\n" + kInner + "\r\n--b--", "Inner.eml", kInner},
      {"ClosingDelimiterEndsTheFile", kMultipart,
       "--b\r\nContent-Type: text/plain; name=\"t.txt\"\r\n\r\nline\r\n\r\n--b--", "t.txt", "line\r\n"},
  };
}

/// How the message is read: whole, from a skeleton (a long Base64 body
/// first) or from the file (much text first).
enum class Reading { Whole, Skeleton, File };

std::string Words() {
  std::string words;
  while (words.size() < (5 << 20)) {
    words += "Plain words, far more of them than a skeleton keeps.\r\n";
  }
  return words;
}

/// The content of the attachment `Before` puts first.
std::string FirstContent(Reading reading) {
  if (reading == Reading::Skeleton) {
    return test::RandomBytes(5 << 20, 4);
  }
  const std::string words = Words();
  return words.substr(0, words.size() - 2); // the line break before the delimiter is the delimiter's
}

std::string Before(Reading reading) {
  if (reading == Reading::Whole) {
    return "";
  }
  const std::string body = reading == Reading::Skeleton ? test::Base64Lines(FirstContent(reading)) : Words();
  return "--b\r\nContent-Type: application/octet-stream; name=\"first\"\r\nContent-Transfer-Encoding: " +
         std::string(reading == Reading::Skeleton ? "base64" : "8bit") + "\r\n\r\n" + body;
}

class FileEndTest : public test::TempDirTest {};

TEST_F(FileEndTest, TheLastBodySavesExactlyTheFilesBytes) {
  for (const Reading reading : {Reading::Whole, Reading::Skeleton, Reading::File}) {
    for (const auto& c : Cases()) {
      if (reading != Reading::Whole && c.head != kMultipart) {
        continue; // a one-part message has nothing before its body
      }
      SCOPED_TRACE(std::string(c.label) + ", reading " + std::to_string(static_cast<int>(reading)));
      MessageObject message;
      message.LoadFromFile(m_temp.WriteFile("end.eml", c.head + Before(reading) + c.tail));
      ASSERT_GE(message.AttachmentCount(), 1u);
      const std::size_t last = message.AttachmentCount() - 1;
      EXPECT_EQ(message.FileName(last), c.name);
      output::OutputFile out((m_temp.path() / "saved").string());
      EXPECT_EQ(message.SaveContent(last, out), ContentEnd::Whole);
      EXPECT_EQ(test::ReadFileBytes(out.Publish()), c.content);
      if (reading != Reading::Whole) {
        // A body inside the file keeps every byte, however it is read.
        output::OutputFile first((m_temp.path() / "first").string());
        message.SaveContent(0, first);
        EXPECT_TRUE(test::ReadFileBytes(first.Publish()) == FirstContent(reading));
      }
    }
  }
}

} // namespace
} // namespace pw::extract::mime
