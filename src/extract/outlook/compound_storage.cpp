// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/outlook/compound_storage.h"

#include "common/utf8.h"

#include <algorithm>
#include <mutex>

#include "common/error.h"
#include "extract/outlook/code_pages.h"
#include "extract/outlook/mapi_properties.h"

namespace pw::extract::outlook {

// Runs once per process even when several threads call it at the same time: std::call_once makes
// later calls wait for the first and then return without repeating gsf_init or the handler setup.
void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // libgsf logs its checks of a damaged file (a block past the end, a
    // child it cannot open) as warnings and criticals on standard error,
    // some without a log domain; the core never prints, and every such
    // failure reaches us as a failed call that becomes an Error.
    const auto drop = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
    for (const char* domain : {"libgsf", "libgsf:msole"}) {
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                        drop, nullptr);
    }
    // Messages without a log domain are silenced only at the warning and critical levels, so other
    // programs' errors and debug output are still printed.
    g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), drop, nullptr);
  });
}

namespace {

// Lowers ASCII letters only; every other byte, including each byte of a multibyte UTF-8 name,
// stays as it is, so those characters must match exactly.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lower;
}

common::Error CutShort(const std::string& where) {
  return common::Error(where + ": the compound file is cut short or damaged (a stream cannot be read)", where);
}

} // namespace

// Records every child's name in order and indexes it by its lowercased form. When two names differ
// only in case, emplace keeps the first, so Open finds the earlier child. A negative child count
// leaves both empty.
StorageReader::StorageReader(GsfInfile* storage, const std::string& where) : m_storage(storage), m_where(where) {
  const int count = gsf_infile_num_children(storage);
  m_names.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(storage, i);
    m_names.emplace_back(name != nullptr ? name : "");
    m_index.emplace(LowerCase(m_names.back()), m_names.size() - 1);
  }
}

// Case-insensitive lookup: an empty owner when no child has the name, an Error when the child
// exists but cannot be opened.
GObjectOwner<GsfInput> StorageReader::Open(std::string_view name) const {
  const auto found = m_index.find(LowerCase(name));
  return found == m_index.end() ? GObjectOwner<GsfInput>() : OpenAt(found->second);
}

GObjectOwner<GsfInput> StorageReader::OpenAt(std::size_t index) const {
  GObjectOwner<GsfInput> child(gsf_infile_child_by_index(m_storage, static_cast<int>(index)));
  if (!child) {
    throw common::Error(m_where + ": the compound file entry " + m_names.at(index) +
                            " cannot be opened (the file is cut short or damaged)",
                        m_where);
  }
  return child;
}

// A GsfInfile that reports a negative child count is treated as a plain stream, not a storage.
GsfInfile* AsStorage(GsfInput* entry) {
  if (entry == nullptr || !GSF_IS_INFILE(entry)) {
    return nullptr;
  }
  GsfInfile* storage = GSF_INFILE(entry);
  return gsf_infile_num_children(storage) >= 0 ? storage : nullptr;
}

bool IsStorage(GsfInput* entry) { return AsStorage(entry) != nullptr; }

// A negative (unknown) or zero size both count as 0 bytes.
std::uint64_t StreamSize(GsfInput* stream) {
  const gsf_off_t size = gsf_input_size(stream);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Reads from the stream's start at most `limit` bytes, in pieces of at most kMaxPiece. Each piece
// is copied at once, before the next read. Example: a 100-byte stream with a limit of 64 yields
// its first 64 bytes.
std::string ReadStreamStart(GsfInput* stream, std::size_t limit, const std::string& where) {
  // gsf_input_seek answers true on failure.
  if (gsf_input_seek(stream, 0, G_SEEK_SET)) {
    throw CutShort(where);
  }
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(StreamSize(stream), limit));
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const std::size_t piece = std::min(size - bytes.size(), OutlookMessage::kMaxPiece);
    const guint8* data = gsf_input_read(stream, piece, nullptr);
    if (data == nullptr) {
      throw CutShort(where);
    }
    bytes.append(reinterpret_cast<const char*>(data), piece);
  }
  return bytes;
}

// Reads from the current position to the end. The sink's return value is not checked, so every
// remaining byte is passed on.
void StreamRest(GsfInput* stream, const ByteSink& write, const std::string& where) {
  for (;;) {
    const gsf_off_t remaining = gsf_input_remaining(stream);
    if (remaining <= 0) {
      return;
    }
    const auto piece = static_cast<std::size_t>(std::min<gsf_off_t>(remaining, OutlookMessage::kMaxPiece));
    const guint8* data = gsf_input_read(stream, piece, nullptr);
    if (data == nullptr) {
      throw CutShort(where);
    }
    write(std::string_view(reinterpret_cast<const char*>(data), piece));
  }
}

// The Unicode (UTF-16LE) form of the property wins over the 8-bit one. An entry that is itself a
// storage is passed over, and nullopt comes back when neither form is a stream.
std::optional<std::string> StorageReader::ReadString(std::uint16_t id, std::uint32_t codePage) const {
  if (const auto unicode = Open(PropertyStreamName(id, kTypeUnicode)); unicode && !IsStorage(unicode.get())) {
    return common::Utf16LeToUtf8(ReadStreamStart(unicode.get(), kMaxStringBytes, m_where));
  }
  if (const auto narrow = Open(PropertyStreamName(id, kTypeString8)); narrow && !IsStorage(narrow.get())) {
    return CodePageToUtf8(ReadStreamStart(narrow.get(), kMaxStringBytes, m_where), codePage);
  }
  return std::nullopt;
}

// Empty when the properties stream is missing or is a storage. Otherwise it is read up to
// kMaxPropertyStreamBytes.
std::string StorageReader::ReadPropertyStream() const {
  const auto properties = Open(kPropertiesStream);
  if (!properties || IsStorage(properties.get())) {
    return {};
  }
  return ReadStreamStart(properties.get(), kMaxPropertyStreamBytes, m_where);
}

} // namespace pw::extract::outlook
