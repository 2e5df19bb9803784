// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/mail_kind.h"

#include <algorithm>

#include "common/error.h"
#include "common/file_io.h"
#include "common/path_helpers.h"
#include "extract/mailbox/emlx.h"
#include "extract/mailbox/mbox_separator.h"

namespace pw::extract::mailbox {

namespace {

constexpr std::string_view kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kTnefSignature("\x78\x9F\x3E\x22", 4);

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

/// True when `head` does not start with a header line but holds an mbox
/// separator (a From line after an empty line, followed by a header line):
/// an mbox with something written before its first message, which the
/// splitter hands out as a Prefix. A message file starts with a header, so
/// one is never taken for this.
bool HasSeparatorAfterOtherText(std::string_view head) {
  if (JudgeHeaderLine(head, true) == LineVerdict::Yes) {
    return false;
  }
  const bool atEnd = head.size() < kMailKindBytes;
  for (std::size_t at = head.find("\nFrom "); at != std::string_view::npos; at = head.find("\nFrom ", at + 1)) {
    const std::string_view before = head.substr(0, at);
    const bool afterEmptyLine = before.empty() || before.ends_with('\n') || before == "\r" || before.ends_with("\n\r");
    std::size_t bodyStart = 0;
    if (afterEmptyLine && JudgeFromLine(head.substr(at + 1), atEnd, &bodyStart) == LineVerdict::Yes) {
      return true;
    }
  }
  return false;
}

} // namespace

MailKind DetectMailKindOfBytes(std::string_view head) {
  head = head.substr(0, kMailKindBytes);
  if (head.starts_with(kOle2Signature)) {
    return MailKind::OutlookMsg;
  }
  if (head.starts_with(kTnefSignature)) {
    return MailKind::Tnef;
  }
  if (const auto countLine = ParseEmlxCountLine(head);
      countLine && JudgeHeaderLine(head.substr(countLine->messageStart), true) == LineVerdict::Yes) {
    return MailKind::Emlx;
  }
  std::size_t bodyStart = 0;
  if (JudgeFromLine(head, true, &bodyStart) == LineVerdict::Yes || HasSeparatorAfterOtherText(head)) {
    return MailKind::Mbox;
  }
  return MailKind::Message;
}

MailKind DetectMailKind(const std::string& path) {
  std::optional<common::OpenedFile> opened;
  return DetectMailKind(path, opened);
}

MailKind DetectMailKind(const std::string& path, std::optional<common::OpenedFile>& opened) {
  if (EndsWithNoCase(common::FileNameFromPath(path), ".msf")) {
    return MailKind::NotMail;
  }
  opened.emplace(common::OpenRegularFile(path));
  std::string head(kMailKindBytes, '\0');
  const ssize_t filled = common::PreadAll(opened->fd.get(), head.data(), head.size(), 0);
  if (filled < 0) {
    throw common::ErrnoError("Cannot read", path);
  }
  head.resize(static_cast<std::size_t>(filled));
  return DetectMailKindOfBytes(head);
}

const char* MailKindName(MailKind kind) {
  switch (kind) {
  case MailKind::Message:
    return "message";
  case MailKind::Mbox:
    return "mbox";
  case MailKind::Emlx:
    return "emlx";
  case MailKind::OutlookMsg:
    return "Outlook msg";
  case MailKind::Tnef:
    return "TNEF";
  case MailKind::NotMail:
    return "not mail";
  }
  return "unknown";
}

} // namespace pw::extract::mailbox
