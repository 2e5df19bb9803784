#pragma once

// Reading storages and streams of a compound file through libgsf, with
// every size checked. Private to src/extract/outlook.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gsf/gsf.h>

#include "extract/outlook/gobject_owner.h"
#include "extract/outlook/outlook_message.h"

namespace pw::extract::outlook {

/// The child of `storage` named `name` (compared without regard to ASCII
/// case, as the compound file format does), or an empty owner when there
/// is none. Throws common::Error about `where` when libgsf cannot open an
/// entry it lists.
GObjectOwner<GsfInput> OpenChild(GsfInfile* storage, std::string_view name, const std::string& where);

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

/// A string property of `storage` in UTF-8 (PT_UNICODE preferred, else
/// PT_STRING8 read in Windows code page `codePage`), at most
/// kMaxStringBytes of its stream read; nothing when the storage has
/// neither stream.
std::optional<std::string> ReadStringProperty(GsfInfile* storage, std::uint16_t id, std::uint32_t codePage,
                                              const std::string& where);

/// The value of PT_LONG property `id` in the property stream of `storage`,
/// whose entries start after `headerSize` bytes; nothing when the storage
/// has no property stream or the stream no such entry.
std::optional<std::uint32_t> ReadLongProperty(GsfInfile* storage, std::size_t headerSize, std::uint16_t id,
                                              const std::string& where);

/// The longest part of a string property's stream that is read: a longer
/// name or subject is of no use and is cut there.
constexpr std::size_t kMaxStringBytes = 64 * 1024;

} // namespace pw::extract::outlook
