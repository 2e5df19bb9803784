// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pw::extract::tnef {

/// One file carried by a TNEF stream (winmail.dat, application/ms-tnef).
/// `data` points into the stream given to ReadTnef: it is valid as long as
/// that stream is, and nothing of it is copied.
struct Attachment {
  /// UTF-8, as the message gives it (not sanitised): the long file name
  /// (PR_ATTACH_LONG_FILENAME), else the transport file name, else the 8.3
  /// name (PR_ATTACH_FILENAME), else the title (attAttachTitle), else the
  /// display name (PR_DISPLAY_NAME). An embedded message gets ".tnef"
  /// appended. Empty when the stream names it nowhere.
  std::string name;
  /// The file's bytes: attAttachData, else PR_ATTACH_DATA_BIN. For an
  /// embedded message the object of PR_ATTACH_DATA_OBJ without its
  /// interface identifier, which is itself a TNEF stream.
  std::string_view data;
  /// PR_ATTACH_MIME_TAG (UTF-8) where the stream has one, else empty.
  std::string mimeTag;
  /// The attachment is an attached message (attach method 5, or an object
  /// of interface IMessage): `data` is a TNEF stream of its own, which
  /// ReadTnef reads too.
  bool embeddedMessage = false;
};

/// A stream that cannot be read. The text says why and where
/// ("checksum mismatch in the attribute at offset 1234").
class TnefError : public common::Error {
public:
  TnefError(const std::string& reason, std::uint64_t offset) : common::Error(reason), m_offset(offset) {}

  /// Where in the stream the fault lies (bytes from its start).
  std::uint64_t offset() const { return m_offset; }

private:
  std::uint64_t m_offset;
};

/// The attachments of a TNEF stream, in stream order. Attachments that carry
/// no bytes (attached by reference) are left out; an attachment of zero
/// bytes is kept. Throws TnefError when any part of the stream cannot be
/// read, even after attachments that could be: the caller keeps the whole
/// stream instead. Every length is checked against the bytes that remain;
/// the work and memory are bounded by the size of the stream.
std::vector<Attachment> ReadTnef(std::string_view stream);

} // namespace pw::extract::tnef
