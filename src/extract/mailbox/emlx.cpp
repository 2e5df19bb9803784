// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/emlx.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "common/error.h"
#include "common/path_helpers.h"
#include "extract/mailbox/byte_source.h"

namespace pw::extract::mailbox {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// True for "2", "1.2", "10.3.1": digits, single dots between them.
bool IsPartNumber(std::string_view text) {
  // "1.2": '1' sets digitBefore, '.' clears it, '2' sets it, so true. "1..2" fails at the second
  // dot, and "1." or "" end with false.
  bool digitBefore = false;
  for (const char c : text) {
    if (IsDigit(c)) {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

/// The one regular file of `folder` whose name does not start with "."
/// (links not followed); nothing when there is none or more than one.
std::optional<std::string> OnlyFileIn(const std::string& folder) {
  // The unique_ptr closes the folder on every return, including the early one when a second file
  // is found.
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Skips ".", ".." and every hidden name.
    if (entry->d_name[0] == '.') {
      continue;
    }
    const std::string path = common::JoinPath(folder, entry->d_name);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link is never taken as a regular file; entries
    // that cannot be examined are skipped.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    // A second regular file makes the answer ambiguous, so nothing is returned.
    if (found) {
      return std::nullopt;
    }
    found = path;
  }
  return found;
}

} // namespace

std::optional<EmlxCountLine> ParseEmlxCountLine(std::string_view head) {
  // A line longer than the window is rejected, because its "\n" is never reached.
  head = head.substr(0, kMaxEmlxCountLine);
  std::size_t at = 0;
  while (at < head.size() && IsBlank(head[at])) {
    ++at;
  }
  const std::size_t digitsStart = at;
  while (at < head.size() && IsDigit(head[at])) {
    ++at;
  }
  const std::size_t digitsEnd = at;
  while (at < head.size() && IsBlank(head[at])) {
    ++at;
  }
  // Example: "  1234  \r\n" gives the digits at 2..5, blanks at 6 and 7, '\r' at 8 and '\n' at 9,
  // so messageStart is 10.
  if (at < head.size() && head[at] == '\r') {
    ++at;
  }
  // No digits, or no "\n" right after the optional blanks and '\r' within the window, means the
  // line is no count line.
  if (digitsEnd == digitsStart || at >= head.size() || head[at] != '\n') {
    return std::nullopt;
  }
  return EmlxCountLine{head.substr(digitsStart, digitsEnd - digitsStart), at + 1};
}

EmlxRange LocateEmlxMessage(std::string_view head, std::uint64_t fileSize) {
  const auto line = ParseEmlxCountLine(head);
  if (!line) {
    throw common::Error("the first line is not a byte count (digits alone on a line)");
  }
  EmlxRange range;
  range.offset = line->messageStart;
  const char* end = line->digits.data() + line->digits.size();
  // The view holds only the characters 0 to 9, so from_chars fails here only for a count beyond 64
  // bits.
  const auto [stop, error] = std::from_chars(line->digits.data(), end, range.length);
  if (error != std::errc() || stop != end) {
    throw common::Error("the byte count " + std::string(line->digits) + " is too large");
  }
  // `room` is the number of bytes after the count line. Example: a 1000-byte file with offset 11
  // has room 989, so a count of 990 throws.
  const std::uint64_t room = fileSize > range.offset ? fileSize - range.offset : 0;
  // A file shorter than its own count line was cut while it was read.
  if (range.offset > fileSize || range.length > room) {
    throw common::Error("the byte count " + std::to_string(range.length) + " runs past the end of the file (" +
                        std::to_string(room) + " bytes follow the count line)");
  }
  return range;
}

EmlxRange LocateEmlxMessage(const std::string& path) {
  FileSource file(path);
  const std::string head = ReadFirstBytes(file, kMaxEmlxCountLine);
  try {
    return LocateEmlxMessage(head, file.size());
  } catch (const common::Error& error) {
    throw common::Error("Cannot read " + path + " as an Apple Mail message: " + error.what(), path);
  }
}

std::optional<std::string> StoredAttachmentPath(const std::string& emlxPath, const std::string& partNumber) {
  if (!IsPartNumber(partNumber)) {
    return std::nullopt;
  }
  const char sep = common::Separator();
  // The file name starts after the last separator; a path without a folder gives nothing.
  const auto nameStart = emlxPath.rfind(sep);
  if (nameStart == std::string::npos) {
    return std::nullopt;
  }
  const std::string name = emlxPath.substr(nameStart + 1);
  // Counts the leading digits: "123.partial.emlx" gives 3, and name[3] is '.', so the message
  // number is "123".
  const std::size_t digits = static_cast<std::size_t>(
      std::find_if(name.begin(), name.end(), [](char c) { return !IsDigit(c); }) - name.begin());
  if (digits == 0 || digits == name.size() || name[digits] != '.') {
    return std::nullopt;
  }
  const std::string messagesFolder = emlxPath.substr(0, nameStart);
  if (common::FileNameFromPath(messagesFolder) != "Messages") {
    return std::nullopt;
  }
  // Drops "Messages" but keeps the separator before it: ".../Box.mbox/Messages" gives
  // ".../Box.mbox/", then ".../Box.mbox/Attachments/123/1.2".
  const std::string mailbox = messagesFolder.substr(0, messagesFolder.size() - std::string_view("Messages").size());
  const std::string folder = mailbox + "Attachments" + sep + name.substr(0, digits) + sep + partNumber;
  return OnlyFileIn(folder);
}

} // namespace pw::extract::mailbox
