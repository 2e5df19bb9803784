// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pw::extract::mailbox {

/// The longest first line of an .emlx file taken as its byte count, line
/// break included (Apple Mail pads the digits with spaces to ten).
inline constexpr std::size_t kMaxEmlxCountLine = 64;

/// The first line of an .emlx file as read.
struct EmlxCountLine {
  std::string_view digits;      ///< the byte count as written (a view into the head)
  std::size_t messageStart = 0; ///< offset of the byte after the line break
};

/// Reads the first line of `head` as an .emlx byte count: blanks, one or
/// more digits, blanks, then "\n" or "\r\n", all within kMaxEmlxCountLine
/// bytes. Nothing when the line is not so.
std::optional<EmlxCountLine> ParseEmlxCountLine(std::string_view head);

/// Where the message is in an .emlx (or .partial.emlx) file.
struct EmlxRange {
  std::uint64_t offset = 0; ///< the byte after the count line
  std::uint64_t length = 0; ///< the byte count
  friend bool operator==(const EmlxRange&, const EmlxRange&) = default;
};

/// The message's bytes in an .emlx file whose first bytes are `head` (the
/// first kMaxEmlxCountLine are enough) and whose size is `fileSize`. What
/// follows the message, Apple Mail's XML property list of flags and dates,
/// is not part of it. Throws common::Error with the reason when the first
/// line is no byte count, the count does not fit 64 bits, or the count runs
/// past the end of the file.
EmlxRange LocateEmlxMessage(std::string_view head, std::uint64_t fileSize);

/// LocateEmlxMessage over the file at `path`. Throws common::Error naming
/// the path: it cannot be opened or read, or the reason above.
EmlxRange LocateEmlxMessage(const std::string& path);

/// Where Apple Mail keeps an attachment that it left out of a
/// ".partial.emlx" file: for "<mailbox>/Messages/123.partial.emlx" and MIME
/// part number "1.2", the one file in "<mailbox>/Attachments/123/1.2/".
/// Nothing when the emlx file is not in a folder named "Messages", its name
/// does not start with the message number, the part number is not
/// dot-separated digits, or that folder does not hold exactly one regular
/// file (hidden names such as ".DS_Store" and symbolic links are not
/// counted). Never throws.
std::optional<std::string> StoredAttachmentPath(const std::string& emlxPath, const std::string& partNumber);

} // namespace pw::extract::mailbox
