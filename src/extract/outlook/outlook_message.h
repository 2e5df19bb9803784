// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads an Outlook message file (.msg): an OLE2 compound file laid out as
// MS-OXMSG describes. Gives the message's identity (Message-ID, date,
// sender, subject), lists its attachments and streams out each one's
// bytes; an attached Outlook item is written whole as a standalone .msg.
// No GLib or libgsf type appears here: they stay inside this folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_date.h"

namespace pw::extract::outlook {

/// What an attachment holds, from its attach method and its data property.
enum class AttachmentKind {
  /// Bytes of a file (PR_ATTACH_DATA_BIN), saved as they are.
  File,
  /// An attached Outlook item (attach method 5): saved as a standalone .msg.
  EmbeddedMessage,
  /// An OLE object stored as a storage (attach method 6): saved as a
  /// compound file of that storage.
  EmbeddedObject,
  /// Nothing stored in the message (attached by reference, or no data
  /// property): there is nothing to save.
  NoData,
};

/// One attachment storage (`__attach_version1.0_#XXXXXXXX`). Strings are
/// UTF-8; a property the message does not have is empty.
struct OutlookAttachment {
  /// The number in the storage's name; attachments are listed in its order.
  std::uint32_t number = 0;
  /// PR_ATTACH_LONG_FILENAME (0x3707).
  std::string longFileName;
  /// PR_ATTACH_FILENAME (0x3704), often an 8.3 name.
  std::string fileName;
  /// PR_DISPLAY_NAME (0x3001).
  std::string displayName;
  /// PR_ATTACH_MIME_TAG (0x370E).
  std::string mimeTag;
  /// PR_ATTACH_CONTENT_ID (0x3712): the id the HTML body refers to as
  /// `cid:`, without angle brackets (Outlook writes none; a converted
  /// message may keep them).
  std::string contentId;
  /// PR_ATTACHMENT_HIDDEN (0x7FFE): Outlook does not list the attachment;
  /// images shown inside the body usually are hidden.
  bool hidden = false;
  /// PR_ATTACH_METHOD (0x3705); nothing when the property is missing.
  std::optional<std::uint32_t> method;
  AttachmentKind kind = AttachmentKind::NoData;
  /// The number of bytes SaveAttachment writes for a File; 0 otherwise.
  std::uint64_t size = 0;
  /// The subject of an embedded message (for naming `<subject>.msg`).
  std::string embeddedSubject;

  /// The long file name, else the file name, else the display name (the
  /// first that is not empty); empty when all three are.
  const std::string& BestName() const;
};

/// Receives the bytes of a saved attachment, in order, in pieces of at most
/// OutlookMessage::kMaxPiece bytes. It may throw to stop the save.
using ByteSink = std::function<void(std::string_view)>;

/// An open Outlook message file. Movable, not copyable; not for use by two
/// threads at once.
class OutlookMessage {
public:
  /// The largest piece SaveAttachment hands to its sink.
  static constexpr std::size_t kMaxPiece = 64 * 1024;

  /// Opens the message file at `path` and reads its subject, Message-ID,
  /// date and sender and the list of its attachments (not their data). Throws common::Error naming `path`
  /// (and with `path()` set) when the file cannot be opened, is no OLE2
  /// compound file, is a damaged one, or is a compound file that holds no
  /// message.
  static OutlookMessage Open(const std::string& path);

  OutlookMessage(OutlookMessage&&) noexcept;
  OutlookMessage& operator=(OutlookMessage&&) noexcept;
  ~OutlookMessage();

  /// The path given to Open.
  const std::string& path() const;

  /// PR_SUBJECT (0x0037) in UTF-8; empty when the message has none.
  const std::string& subject() const;

  /// PR_INTERNET_MESSAGE_ID (0x1035) without its angle brackets; empty
  /// when the message has none (a draft, or an item never sent by SMTP).
  const std::string& messageId() const;

  /// When the message was sent: PR_CLIENT_SUBMIT_TIME (0x0039), else
  /// PR_MESSAGE_DELIVERY_TIME (0x0E06), with offset 0 (a .msg keeps UTC
  /// only); nothing when neither holds a time of the years 1601 to 9999.
  std::optional<common::MessageDate> sent() const;

  /// The sender's display name: PR_SENDER_NAME (0x0C1A), else
  /// PR_SENT_REPRESENTING_NAME (0x0042); empty when neither is there.
  const std::string& senderName() const;

  /// The sender's SMTP address: PR_SENDER_SMTP_ADDRESS (0x5D01), else
  /// PR_SENDER_EMAIL_ADDRESS (0x0C1F) when its type (0x0C1E) is SMTP, else
  /// PR_SENT_REPRESENTING_SMTP_ADDRESS (0x5D02), else
  /// PR_SENT_REPRESENTING_EMAIL_ADDRESS (0x0065) when its type (0x0064) is
  /// SMTP; empty when there is none (an Exchange sender's "EX" address is
  /// a directory name, no address).
  const std::string& senderAddress() const;

  /// The attachments, in the order of their storage numbers.
  const std::vector<OutlookAttachment>& attachments() const;

  /// Streams attachment `index` (of attachments()) into `write`: a File's
  /// bytes, an EmbeddedMessage as a complete standalone .msg file, an
  /// EmbeddedObject as a compound file of its storage. Memory does not grow
  /// with the attachment: a File is read in pieces, and a compound file is
  /// built in an unnamed temporary file first. Throws common::Error naming
  /// the message file when the index is out of range, the attachment has
  /// no data (NoData), or the compound file cannot be read (cut short,
  /// damaged) or the temporary file cannot be written; whatever `write`
  /// throws passes through. A failed save may have written part of the
  /// bytes already.
  void SaveAttachment(std::size_t index, const ByteSink& write) const;

private:
  struct Impl;
  explicit OutlookMessage(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> m_impl;
};

} // namespace pw::extract::outlook
