// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds small Outlook message files for tests and fuzz seeds: storages,
// streams and properties laid out as MS-OXMSG says, written as an OLE2
// compound file by libgsf.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pw::test::outlook {

/// One storage of a message file under construction. Its kind decides the
/// header of the property stream written for it.
class MsgStorage {
public:
  enum class Kind {
    Message,    ///< the root of a message file: 32-byte header
    Embedded,   ///< an attached message's storage: 24-byte header
    Attachment, ///< an attachment or recipient storage: 8-byte header
    Plain,      ///< no property stream at all
  };

  explicit MsgStorage(Kind kind = Kind::Message) : m_kind(kind) {}

  /// Adds a stream with exactly these bytes.
  MsgStorage& Stream(const std::string& name, std::string bytes);
  /// Adds a storage and returns it, to be filled.
  MsgStorage& Storage(const std::string& name, Kind kind = Kind::Plain);

  /// A PT_UNICODE property: UTF-16LE of `utf8` and a NUL character.
  MsgStorage& Unicode(std::uint16_t id, const std::string& utf8);
  /// A PT_STRING8 property: `bytes` and a NUL byte.
  MsgStorage& String8(std::uint16_t id, const std::string& bytes);
  /// A PT_BINARY property.
  MsgStorage& Binary(std::uint16_t id, const std::string& bytes);
  /// A PT_LONG property (in the property stream only).
  MsgStorage& Long(std::uint16_t id, std::uint32_t value);
  /// A fixed-size property of any `type` (PT_SYSTIME, PT_BOOLEAN, ...):
  /// the 8 bytes of `value`, little-endian, in the property stream.
  MsgStorage& Fixed(std::uint16_t id, std::uint16_t type, std::uint64_t value);

  /// Adds attachment storage `number` (`__attach_version1.0_#%08X`).
  MsgStorage& Attachment(std::uint32_t number);
  /// On an attachment: attach method 5 and the embedded message's storage,
  /// returned to be filled.
  MsgStorage& EmbeddedMessage();

  /// The compound file of this storage as the root.
  std::string Build() const;

private:
  void Entry(std::uint16_t id, std::uint16_t type, std::uint64_t value);
  std::string PropertyStream() const;

  Kind m_kind;
  std::vector<std::pair<std::string, std::string>> m_streams;
  std::vector<std::pair<std::string, std::unique_ptr<MsgStorage>>> m_storages;
  std::string m_entries;

  friend class StorageWriter;
};

/// UTF-16LE of UTF-8 `text`.
std::string Utf16Le(const std::string& text);

} // namespace pw::test::outlook
