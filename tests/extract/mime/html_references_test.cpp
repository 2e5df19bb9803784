// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/mime/message_object.h"
#include "support/mime_text.h"

namespace pw::extract::mime {
namespace {

/// A part of a multipart with boundary "b": its headers (each ended by
/// CRLF) and body.
std::string Part(const std::string& headers, const std::string& body) {
  // The CRLF after the body belongs to the next delimiter line, so the body as read is exactly
  // `body`.
  return "--b\r\n" + headers + "\r\n" + body + "\r\n";
}

std::string Image(const std::string& name, const std::string& contentId) {
  // An empty `contentId` leaves out the Content-ID header, which gives an image no HTML can
  // reference.
  return Part("Content-Type: image/png; name=\"" + name + "\"\r\nContent-Disposition: inline\r\n" +
                  (contentId.empty() ? "" : "Content-ID: " + contentId + "\r\n"),
              "png bytes");
}

std::string Multipart(const std::string& parts) {
  // Every part must end with a CRLF, as Part's do, because the closing delimiter is appended
  // directly after the last one.
  return "From: ada@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n" +
         parts + "--b--\r\n";
}

struct Expected {
  std::string fileName;
  bool referenced;
};

struct HtmlCase {
  const char* name;
  std::string text;
  std::vector<Expected> attachments;
};

TEST(HtmlReferencesTest, AttachmentsTheHtmlShowsByCidAreTold) {
  // The shared HTML names ids in several ways: a plain cid, an upper-case scheme with a
  // percent-encoded '@', an id wrapped in angle brackets, and two ids that point at an attached
  // message and a uuencoded file.
  const std::string html = "<p>Hi</p><img src=\"cid:logo@x\"><img src='CID:pix%40x'>\r\n"
                           "<img src=\"cid:<brackets@x>\"><img src=\"cid:msg@x\"><img src=\"cid:uu@x\">";
  // Attachments are listed in message order. An id is matched against a Content-ID with or without
  // angle brackets, or with blanks and a trailing comment around it. A reference far into a Base64
  // body is still found. Attached messages and uuencoded files are never told referenced, even
  // when their id is named. HTML inside an attached message does not mark the outer message's
  // parts. An HTML type in upper case inside a nested alternative still counts. A cid in plain
  // text is no reference.
  const std::vector<HtmlCase> cases = {
      {"QuotedPrintableHtml",
       Multipart(Part("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                      // The soft line break splits an id: only the decoded text names it.
                      "<img src=3D\"cid:lo=\r\ngo@x\"><img src=3D'CID:pix%40x'>") +
                 Image("logo.png", "<logo@x>") + Image("pix.png", "<pix@x>") + Image("other.png", "<other@x>")),
       {{"logo.png", true}, {"pix.png", true}, {"other.png", false}}},
      {"Base64HtmlAndBrackets",
       Multipart(Part("Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n",
                      test::Base64Lines(html + std::string(200, ' ') + "<img src=\"cid:late@x\">", "\r\n", 20)) +
                 Image("logo.png", " <logo@x> (the logo)") + Image("brackets.png", "brackets@x") +
                 Image("late.png", "<late@x>") + Image("none.png", "")),
       {{"logo.png", true}, {"brackets.png", true}, {"late.png", true}, {"none.png", false}}},
      {"AttachedMessageAndUuencodedFileNever",
       Multipart(Part("Content-Type: text/html\r\n", html) +
                 Part("Content-Type: message/rfc822\r\nContent-ID: <msg@x>\r\n", "Subject: inner\r\n\r\ninner") +
                 Part("Content-Type: text/plain\r\nContent-ID: <uu@x>\r\n",
                      test::UuencodeLines("uu bytes", "uu.bin") + "end\r\n")),
       {{"inner.eml", false}, {"uu.bin", false}}},
      {"PlainTextMentionIsNoReference",
       Multipart(Part("Content-Type: text/plain\r\n", "See <img src=\"cid:logo@x\">") + Image("logo.png", "<logo@x>")),
       {{"logo.png", false}}},
      {"HtmlOfAnAttachedMessageShowsItsOwnParts",
       Multipart(Part("Content-Type: message/rfc822\r\n",
                      "Subject: inner\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:logo@x\">") +
                 Image("logo.png", "<logo@x>")),
       {{"inner.eml", false}, {"logo.png", false}}},
      {"HtmlInANestedAlternative",
       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
       "--m\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n" +
           Part("Content-Type: text/plain\r\n", "Hi") + Part("Content-Type: TEXT/HTML\r\n", "<img src=cid:logo@x>") +
           "--b--\r\n--m\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@x>\r\n\r\npng\r\n--m--\r\n",
       {{"logo.png", true}}},
      {"NoHtml",
       Multipart(Part("Content-Type: text/plain\r\n", "Hi") + Image("logo.png", "<logo@x>")),
       {{"logo.png", false}}},
  };
  for (const HtmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageObject message;
    message.LoadFromText(c.text, "html.eml");
    // ASSERT stops the case before the loop can index past the attachment count.
    ASSERT_EQ(message.AttachmentCount(), c.attachments.size());
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
      SCOPED_TRACE(c.attachments[i].fileName);
      EXPECT_EQ(message.FileName(i), c.attachments[i].fileName);
      EXPECT_EQ(message.IsReferencedFromHtml(i), c.attachments[i].referenced);
    }
  }
}

TEST(HtmlReferencesTest, HtmlLargerThanTheBoundIsNotRead) {
  // Both sides of the bound: HTML of exactly kLargestHtml bytes is still read, and one byte more
  // is not.
  for (const std::size_t size : {kLargestHtml, kLargestHtml + 1}) {
    SCOPED_TRACE(size);
    std::string html = "<img src=\"cid:logo@x\">";
    // Blank padding makes the HTML body exactly `size` bytes, with the reference at its very
    // start.
    html += std::string(size - html.size(), ' ');
    MessageObject message;
    message.LoadFromText(Multipart(Part("Content-Type: text/html\r\n", html) + Image("logo.png", "<logo@x>")),
                         "large.eml");
    ASSERT_EQ(message.AttachmentCount(), 1u);
    // The image is reported referenced only when the HTML fitted within the bound.
    EXPECT_EQ(message.IsReferencedFromHtml(0), size <= kLargestHtml);
  }
}

TEST(HtmlReferencesTest, ABadIndexIsOutOfRange) {
  MessageObject message;
  // With nothing loaded there are no attachments, so index 0 is already out of range.
  EXPECT_THROW(message.IsReferencedFromHtml(0), std::out_of_range);
}

} // namespace
} // namespace pw::extract::mime
