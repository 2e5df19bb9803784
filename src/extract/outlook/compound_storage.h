// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading storages and streams of a compound file through libgsf, with
// every size checked. Private to src/extract/outlook.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gsf/gsf.h>

#include "extract/outlook/gobject_owner.h"
#include "extract/outlook/outlook_message.h"

namespace pw::extract::outlook {

/// Whether `entry` is a storage (a folder of the compound file) rather
/// than a stream.
bool IsStorage(GsfInput* entry);

/// `entry` as a storage; null when it is a stream.
GsfInfile* AsStorage(GsfInput* entry);

/// The size of a stream, never negative.
std::uint64_t StreamSize(GsfInput* stream);

/// The first `limit` bytes of `stream` at most, from its start. Throws
/// common::Error about `where` when the compound file gives fewer bytes
/// than the stream's size promises (cut short, damaged).
std::string ReadStreamStart(GsfInput* stream, std::size_t limit, const std::string& where);

/// Hands the rest of `stream` to `write` in pieces of at most
/// OutlookMessage::kMaxPiece bytes. Throws common::Error about `where` on
/// a read failure; what `write` throws passes through.
void StreamRest(GsfInput* stream, const ByteSink& write, const std::string& where);

/// The entries of one storage, listed once: libgsf walks a list for every
/// look-up by index, so each look-up by name here costs one such walk.
class StorageReader {
public:
  /// Lists the entries of `storage`, which must outlive this reader; errors
  /// are about `where` (the message file).
  StorageReader(GsfInfile* storage, const std::string& where);

  GsfInfile* get() const { return m_storage; }
  /// The names of the entries, in libgsf's order.
  const std::vector<std::string>& names() const { return m_names; }

  /// The entry named `name` (compared without regard to ASCII case, as the
  /// compound file format does; the first of equal names), or an empty
  /// owner. Throws common::Error when libgsf cannot open an entry it lists.
  GObjectOwner<GsfInput> Open(std::string_view name) const;
  /// The entry at `index` of names(); throws like Open.
  GObjectOwner<GsfInput> OpenAt(std::size_t index) const;

  /// String property `id` in UTF-8 (PT_UNICODE preferred, else PT_STRING8
  /// read in Windows code page `codePage`), at most kMaxStringBytes of its
  /// stream read; nothing when the storage has neither stream.
  std::optional<std::string> ReadString(std::uint16_t id, std::uint32_t codePage) const;

  /// The start of the property stream (`__properties_version1.0`), at most
  /// kMaxPropertyStreamBytes; empty when there is none.
  std::string ReadPropertyStream() const;

private:
  GsfInfile* m_storage;
  const std::string& m_where;
  std::vector<std::string> m_names;
  /// Lower-case name -> index of its first entry.
  std::unordered_map<std::string, std::size_t> m_index;
};

/// Property streams past this size hold no property we read: 1 MiB is
/// 65,536 entries.
constexpr std::size_t kMaxPropertyStreamBytes = 1024 * 1024;

/// The longest part of a string property's stream that is read: a longer
/// name or subject is of no use and is cut there.
constexpr std::size_t kMaxStringBytes = 64 * 1024;

} // namespace pw::extract::outlook
