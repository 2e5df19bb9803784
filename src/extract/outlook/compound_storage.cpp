#include "extract/outlook/compound_storage.h"

#include <algorithm>
#include <mutex>

#include "common/error.h"
#include "extract/outlook/code_pages.h"
#include "extract/outlook/mapi_properties.h"

namespace pw::extract::outlook {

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
    g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), drop, nullptr);
  });
}

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

/// Property streams past this size hold no property we read: 1 MiB is
/// 65,536 entries.
constexpr std::size_t kMaxPropertyStreamBytes = 1024 * 1024;

common::Error CutShort(const std::string& where) {
  return common::Error(where + ": the compound file is cut short or damaged (a stream cannot be read)", where);
}

} // namespace

GObjectOwner<GsfInput> OpenChild(GsfInfile* storage, std::string_view name, const std::string& where) {
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    const char* childName = gsf_infile_name_by_index(storage, i);
    if (childName != nullptr && SameNameIgnoringCase(childName, name)) {
      GObjectOwner<GsfInput> child(gsf_infile_child_by_index(storage, i));
      if (!child) {
        throw common::Error(where + ": the compound file entry " + std::string(name) +
                                " cannot be opened (the file is cut short or damaged)",
                            where);
      }
      return child;
    }
  }
  return {};
}

GsfInfile* AsStorage(GsfInput* entry) {
  if (entry == nullptr || !GSF_IS_INFILE(entry)) {
    return nullptr;
  }
  GsfInfile* storage = GSF_INFILE(entry);
  return gsf_infile_num_children(storage) >= 0 ? storage : nullptr;
}

bool IsStorage(GsfInput* entry) { return AsStorage(entry) != nullptr; }

std::uint64_t StreamSize(GsfInput* stream) {
  const gsf_off_t size = gsf_input_size(stream);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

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

std::optional<std::string> ReadStringProperty(GsfInfile* storage, std::uint16_t id, std::uint32_t codePage,
                                              const std::string& where) {
  if (auto unicode = OpenChild(storage, PropertyStreamName(id, kTypeUnicode), where); unicode && !IsStorage(unicode.get())) {
    return Utf16LeToUtf8(ReadStreamStart(unicode.get(), kMaxStringBytes, where));
  }
  if (auto narrow = OpenChild(storage, PropertyStreamName(id, kTypeString8), where); narrow && !IsStorage(narrow.get())) {
    return CodePageToUtf8(ReadStreamStart(narrow.get(), kMaxStringBytes, where), codePage);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReadLongProperty(GsfInfile* storage, std::size_t headerSize, std::uint16_t id,
                                              const std::string& where) {
  const auto properties = OpenChild(storage, kPropertiesStream, where);
  if (!properties || IsStorage(properties.get())) {
    return std::nullopt;
  }
  return FindLongProperty(ReadStreamStart(properties.get(), kMaxPropertyStreamBytes, where), headerSize, id);
}

} // namespace pw::extract::outlook
