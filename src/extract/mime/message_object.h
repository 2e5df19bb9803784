// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/message_date.h"
#include "common/path_helpers.h"

namespace pw::extract::output {
class OutputFile;
} // namespace pw::extract::output

namespace pw::extract::mime {

class DecodeAhead;

/// The deepest multipart nesting GMime reads; deeper multiparts are left empty.
inline constexpr std::size_t kDeepestNesting = 1024;

/// The largest HTML part, decoded, whose "cid:" references are read.
inline constexpr std::size_t kLargestHtml = 16 * 1024 * 1024;

/// What saving an attachment found at the end of its body.
enum class ContentEnd {
  Whole,  ///< nothing shows that any of it is missing
  CutOff, ///< the message file ends inside it: what was there is saved
};

/// What a message's headers say about it, decoded to UTF-8; each empty
/// when the message does not say it (or says it so it cannot be read).
struct MessageFacts {
  std::string messageId; ///< without the angle brackets
  std::string date;      ///< `sent` in ISO 8601 with the sender's offset ("2024-03-01T09:30:00+01:00")
  std::string from;      ///< the From addresses as one text, names included
  std::string subject;
  /// The moment the (first) Date header names; none when there is no Date
  /// header or it names no date.
  std::optional<common::MessageDate> sent;
  bool dateUnreadable = false; ///< a Date header is there but names no date
  /// The first mailbox of From, also when it is a group's first member: its
  /// address (addr-spec) as written, and its display name decoded. Each
  /// empty when From has no mailbox or the mailbox lacks it.
  std::string fromAddress;
  std::string fromName;
};

/// One saved message and its attachments, read with GMime. A file up to
/// 4 MiB is read whole into memory and closed at once; a larger one is read
/// once into its skeleton (or, with too much other text, through a file
/// stream) and stays open while the object lives, so that part contents are
/// read from the file when saved instead of being held in memory.
///
/// An attachment is every leaf part with disposition "attachment" or with a
/// file name (a `filename` or `name` parameter, even an empty one), and
/// every attached message (message/rfc822 or message/global), which is
/// saved whole as its raw text and not looked into. Main text and HTML
/// bodies without a file name are no attachments. Attachments are listed in
/// the order they appear in the message.
class MessageObject {
public:
  /// How a message is read.
  enum class Reading {
    /// A message read whole whose form is plain (ReadPlainStructure) is
    /// read without GMime's object tree, which costs most of a small
    /// message's time; any other through GMime.
    PlainWhenPossible,
    /// Every message through GMime: what the plain reading is checked
    /// against.
    GMimeOnly,
  };

  /// An empty message object: no attachments.
  explicit MessageObject(Reading reading = Reading::PlainWhenPossible);
  ~MessageObject();
  MessageObject(const MessageObject&) = delete;
  MessageObject& operator=(const MessageObject&) = delete;

  /// Reads the message file at `path`, replacing what the object held.
  /// Throws common::Error naming the path when the file cannot be opened or
  /// is no regular file (common::OpenRegularFile: a pipe never blocks it).
  /// A file that holds no message (empty, or not MIME at all) is no error:
  /// the object then lists no attachment.
  ///
  /// With `decodeAhead`, the long Base64 bodies of a large message are
  /// decoded into it while the file is read, and SaveContent takes an
  /// attachment's bytes from there, so the file is read once. It belongs
  /// to the caller and must outlive the object's use of this message.
  void LoadFromFile(const std::string& path, DecodeAhead* decodeAhead = nullptr);

  /// LoadFromFile over a file opened already (`file`, taken over); `path`
  /// names it in reports. For a message copied out of a container.
  void LoadFromOpenedFile(common::OpenedFile file, const std::string& path, DecodeAhead* decodeAhead = nullptr);

  /// Reads a message held in memory (`text`, copied), as a file read whole;
  /// `path` names it in reports. For the messages of a container.
  void LoadFromText(std::string_view text, const std::string& path);

  /// The message file's whole text, exactly as the file holds it, when it
  /// was read whole (a file up to 4 MiB whose first lines were not
  /// skipped); nothing otherwise. Valid until the next load.
  std::optional<std::string_view> WholeText() const;

  /// True when the loaded message was read without GMime's object tree.
  bool ReadPlainly() const;

  /// How many attachments the loaded message has (0 before loading).
  std::size_t AttachmentCount() const;

  /// True when the loaded message nests multiparts deeper than
  /// kDeepestNesting levels. GMime does not read below that depth (a guard
  /// against unbounded recursion), so attachments down there are missing
  /// from the list: the caller must report it, the others are listed.
  bool NestedTooDeep() const;

  /// The file name of attachment `index` (0-based) as UTF-8, decoded from
  /// RFC 2047 and RFC 2231 forms; for an attached message without a file
  /// name, its subject followed by ".eml". The empty text when the part
  /// carries an empty name or none at all. The name is the message's, not
  /// made safe: pass it through BuildOutputPath before using it as a path.
  /// Throws std::out_of_range for a bad index.
  const std::string& FileName(std::size_t index) const;

  /// The MIME part number of attachment `index` as IMAP counts parts ("1",
  /// "2.1", ...; a message of one part is "1"); empty for a file uuencoded
  /// in a text. Throws std::out_of_range for a bad index.
  std::string PartNumber(std::size_t index) const;

  /// The media type of attachment `index`, "type/subtype" in lower case
  /// ("application/ms-tnef"); empty when the part names none. Throws
  /// std::out_of_range for a bad index.
  std::string ContentType(std::size_t index) const;

  /// True when attachment `index` has the disposition "inline" (ignoring
  /// case). Throws std::out_of_range for a bad index.
  bool IsInline(std::size_t index) const;

  /// True when attachment `index` has a Content-ID that a text/html part
  /// of the loaded message names by a "cid:" URL (RFC 2392): an image the
  /// HTML body shows, such as a logo. The ids the HTML names are gathered
  /// on the first call, from every text/html part outside attached
  /// messages, read decoded one at a time; one larger than kLargestHtml is
  /// passed over (no mailer writes a body that large, and reading it would
  /// cost as much as saving it). An attachment without a Content-ID asks
  /// for no reading at all. Attached messages and uuencoded files are never
  /// referenced. Any content is read without fault; throws common::Error
  /// only when the message file cannot be read, and std::out_of_range for a
  /// bad index.
  bool IsReferencedFromHtml(std::size_t index) const;

  /// The loaded message's identity, date, sender and subject (all empty
  /// before loading).
  MessageFacts Facts() const;

  /// Passes the decoded content of attachment `index` to `write`, piece by
  /// piece, as SaveContent writes it (nothing decoded ahead is taken).
  ContentEnd ReadContent(std::size_t index, const std::function<void(std::string_view)>& write) const;

  /// Writes the decoded content of attachment `index` (an attached message:
  /// its whole text) to `out`, piece by piece, so memory does not grow with
  /// the attachment's size. Does not publish `out`. Throws common::Error
  /// when the message file cannot be read or `out` cannot be written, and
  /// std::out_of_range for a bad index.
  ///
  /// Returns CutOff when the message file ends inside the attachment: its
  /// body runs to the end of the file (no delimiter line of a multipart
  /// around it follows, so a multipart's closing one is missing; a message
  /// that is one part always ends so) and its Base64 text stops inside a
  /// group of four characters, or its uuencoded text before the "end" line.
  /// Whole Base64 or uuencoded text without the closing delimiter, which
  /// mail programs often leave out, is Whole, and so is every other
  /// encoding, which cannot tell.
  ContentEnd SaveContent(std::size_t index, output::OutputFile& out) const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace pw::extract::mime
