// SPDX-License-Identifier: GPL-3.0-or-later
// Which header names an attachment when one of its names is empty.

#include <gtest/gtest.h>

#include "extract/mime/message_object.h"
#include "support/temp_dir.h"

namespace pw::extract::mime {
namespace {

// Builds a multipart message with one part per case, where the part's headers come from the case
// and its body is an inner message. Each is loaded through MessageObject and the single
// attachment's file name is checked. An empty name gives way to the next source. An empty
// filename* or quoted filename falls back to the Content-Type name, and an empty extended filename
// falls back to the plain filename. When every name is empty the part is still an attachment with
// an empty name, unless it is message/rfc822, which takes its inner subject plus ".eml".
struct Case {
  const char* label;
  std::string headers; ///< of the one part
  std::string name;
};

class AttachmentNamesTest : public test::TempDirTest {};

TEST_F(AttachmentNamesTest, AnEmptyNameGivesWayToTheNextOne) {
  // The part's body is a complete message, so the message/rfc822 case has a subject to fall back
  // on.
  const std::string message = "From: Sam <s@example.org>\r\nSubject: Inner subject\r\n\r\nInner text.\r\n";
  const Case cases[] = {
      {"EmptyFilenameStarFallsBackToName",
       "Content-Type: application/pdf; name=\"from-type.pdf\"\r\nContent-Disposition: attachment; filename*=\r\n",
       "from-type.pdf"},
      {"EmptyQuotedFilenameFallsBackToName",
       "Content-Type: application/pdf; name=\"from-type.pdf\"\r\nContent-Disposition: attachment; filename=\"\"\r\n",
       "from-type.pdf"},
      {"EmptyExtendedFilenameFallsBackToPlainFilename",
       "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''; "
       "filename=\"plain.pdf\"\r\n",
       "plain.pdf"},
      {"BothEmptyIsStillAnAttachmentWithoutName",
       "Content-Type: application/pdf; name=\"\"\r\nContent-Disposition: inline; filename=\"\"\r\n", ""},
      {"EmptyNameAloneIsStillAnAttachment", "Content-Type: application/pdf; name=\"\"\r\n", ""},
      {"AttachedMessageWithEmptyNameTakesItsSubject",
       "Content-Type: message/rfc822; name=\"\"\r\nContent-Disposition: attachment; filename=\"\"\r\n",
       "Inner subject.eml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MessageObject loaded;
    // Every case rewrites names.eml in the same folder and loads it into a fresh MessageObject.
    loaded.LoadFromFile(m_temp.WriteFile(
        "names.eml", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" + c.headers +
                         "\r\n" + message + "--b--\r\n"));
    // ASSERT stops the case before FileName(0) is asked of a message without an attachment.
    ASSERT_EQ(loaded.AttachmentCount(), 1u);
    EXPECT_EQ(loaded.FileName(0), c.name);
  }
}

} // namespace
} // namespace pw::extract::mime
