// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pw::extract::tnef {

/// Text as a property holds it, not yet decoded: 8-bit in the stream's code
/// page (PT_STRING8) or UTF-16LE (PT_UNICODE).
struct RawText {
  std::string_view bytes;
  bool utf16 = false;
};

/// The properties of one attachment (attribute attAttachment) that say what
/// to save and under which name. Everything points into the stream.
struct AttachmentProperties {
  std::optional<RawText> longFileName;        // PR_ATTACH_LONG_FILENAME
  std::optional<RawText> fileName;            // PR_ATTACH_FILENAME
  std::optional<RawText> displayName;         // PR_DISPLAY_NAME
  std::optional<RawText> mimeTag;             // PR_ATTACH_MIME_TAG
  std::optional<std::uint32_t> method;        // PR_ATTACH_METHOD
  std::optional<std::string_view> dataBinary; // PR_ATTACH_DATA_BIN
  /// PR_ATTACH_DATA_OBJ without its interface identifier.
  std::optional<std::string_view> dataObject;
  bool objectIsMessage = false; // the identifier is IID_IMessage
};

/// Reads the MAPI property list `data` of an attAttachment attribute that
/// starts at `attributeOffset` in the stream (its data at `dataOffset`),
/// storing what it finds into `into`. Named properties, multi-valued ones
/// and properties of no interest are skipped. Throws TnefError when a
/// property runs past the attribute or has a type whose size is unknown.
void ReadAttachmentProperties(std::string_view data, std::uint64_t attributeOffset, std::uint64_t dataOffset,
                              AttachmentProperties& into);

} // namespace pw::extract::tnef
