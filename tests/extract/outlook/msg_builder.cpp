// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/outlook/msg_builder.h"

#include <cstdio>
#include <stdexcept>

#include <gsf/gsf.h>

namespace pw::test::outlook {

namespace {

// Deleter that drops one GObject reference instead of calling delete, so Owner can hold libgsf
// objects.
struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using Owner = std::unique_ptr<T, Unref>;

// Little-endian bytes of `value`, for example 0x37050003 becomes 03 00 05 37.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// Stream name of a property, with id and type as four uppercase hex digits each. For example,
// (0x0037, 0x001F) gives "__substg1.0_0037001F".
std::string SubstgName(std::uint16_t id, std::uint16_t type) {
  char text[32];
  std::snprintf(text, sizeof text, "__substg1.0_%04X%04X", static_cast<unsigned>(id), static_cast<unsigned>(type));
  return text;
}

// Every libgsf or GLib failure in the builder becomes a std::runtime_error with this prefix.
void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("building a test message: ") + what);
  }
}

} // namespace

// GLib converts the text, and a code point above U+FFFF becomes two UTF-16 units. Each unit is
// then written low byte first. Text that is not valid UTF-8 throws through Check.
std::string Utf16Le(const std::string& text) {
  glong units = 0;
  gunichar2* utf16 = g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
  Check(utf16 != nullptr, "text is not UTF-8");
  std::string bytes;
  for (glong i = 0; i < units; ++i) {
    bytes += static_cast<char>(utf16[i] & 0xFF);
    bytes += static_cast<char>(utf16[i] >> 8);
  }
  // The GLib buffer is freed only after all units are copied out.
  g_free(utf16);
  return bytes;
}

// Streams keep the order of the calls, and StorageWriter writes them in that order.
MsgStorage& MsgStorage::Stream(const std::string& name, std::string bytes) {
  m_streams.emplace_back(name, std::move(bytes));
  return *this;
}

// The child lives behind a unique_ptr, so the returned reference stays valid when later storages
// grow the vector.
MsgStorage& MsgStorage::Storage(const std::string& name, Kind kind) {
  m_storages.emplace_back(name, std::make_unique<MsgStorage>(kind));
  return *m_storages.back().second;
}

// Appends a 16-byte entry: tag, flags, low 32 bits and high 32 bits of `value`. For example,
// Long(0x3705, 1) adds tag 0x37050003 with value 1.
void MsgStorage::Entry(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
  // Flags 6: readable and writable.
  m_entries += Le32((static_cast<std::uint32_t>(id) << 16) | type) + Le32(6) +
               Le32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu)) + Le32(static_cast<std::uint32_t>(value >> 32));
}

// The entry's value is the stream size including the two-byte terminator, so "ab" gives 4 + 2 = 6.
MsgStorage& MsgStorage::Unicode(std::uint16_t id, const std::string& utf8) {
  const std::string bytes = Utf16Le(utf8) + std::string(2, '\0');
  Entry(id, 0x001F, static_cast<std::uint32_t>(bytes.size()));
  return Stream(SubstgName(id, 0x001F), bytes);
}

// Size and stream both include the one NUL byte, so "ab" gives 3.
MsgStorage& MsgStorage::String8(std::uint16_t id, const std::string& bytes) {
  Entry(id, 0x001E, static_cast<std::uint32_t>(bytes.size() + 1));
  return Stream(SubstgName(id, 0x001E), bytes + '\0');
}

// Binary data gets no terminator, and its size is the exact byte count.
MsgStorage& MsgStorage::Binary(std::uint16_t id, const std::string& bytes) {
  Entry(id, 0x0102, static_cast<std::uint32_t>(bytes.size()));
  return Stream(SubstgName(id, 0x0102), bytes);
}

// A PT_LONG lives only in the property stream. No stream is added.
MsgStorage& MsgStorage::Long(std::uint16_t id, std::uint32_t value) {
  Entry(id, 0x0003, value);
  return *this;
}

// Unlike Long, all 64 bits of `value` reach the entry.
MsgStorage& MsgStorage::Fixed(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
  Entry(id, type, value);
  return *this;
}

// For example, number 10 names the storage "__attach_version1.0_#0000000A".
MsgStorage& MsgStorage::Attachment(std::uint32_t number) {
  char name[40];
  std::snprintf(name, sizeof name, "__attach_version1.0_#%08X", static_cast<unsigned>(number));
  return Storage(name, Kind::Attachment);
}

// Called on an attachment. It sets attach method 5 and adds a 0x000D entry for 0x3701. The child
// storage named after that property, of Kind::Embedded, becomes the inner message.
MsgStorage& MsgStorage::EmbeddedMessage() {
  Long(0x3705, 5);
  Entry(0x3701, 0x000D, 0xFFFFFFFF);
  return Storage(SubstgName(0x3701, 0x000D), Kind::Embedded);
}

std::string MsgStorage::PropertyStream() const {
  // Header size by kind: 32 for a message, 24 for an embedded message, 8 for an attachment.
  const std::size_t header = m_kind == Kind::Message ? 32 : m_kind == Kind::Embedded ? 24 : 8;
  std::string bytes(header, '\0');
  if (m_kind != Kind::Attachment) {
    // Recipient and attachment counts, for readers that look at them.
    std::uint32_t attachments = 0;
    for (const auto& [name, storage] : m_storages) {
      // rfind at position 0 is a prefix test, so only attachment storages are counted, not the
      // named-property or substg storages.
      attachments += name.rfind("__attach_version1.0_#", 0) == 0 ? 1 : 0;
    }
    // The same attachment count is written at offsets 12 and 20. The embedded-message test reads
    // offset 20 back from a saved message.
    bytes.replace(12, 4, Le32(attachments));
    bytes.replace(20, 4, Le32(attachments));
  }
  // Entries follow the header in the order the property calls were made.
  return bytes + m_entries;
}

// Friend of MsgStorage so it can walk the private streams and child storages while writing.
class StorageWriter {
public:
  // Order within a storage: the property stream (absent for Plain storages), then the streams,
  // then each child storage written recursively.
  static void Write(const MsgStorage& storage, GsfOutfile* out) {
    if (storage.m_kind != MsgStorage::Kind::Plain) {
      WriteStream(out, "__properties_version1.0", storage.PropertyStream());
    }
    for (const auto& [name, bytes] : storage.m_streams) {
      WriteStream(out, name, bytes);
    }
    for (const auto& [name, child] : storage.m_storages) {
      // TRUE asks libgsf for a storage rather than a stream. Owner drops the reference after the
      // child is closed.
      Owner<GsfOutput> folder(gsf_outfile_new_child(out, name.c_str(), TRUE));
      Check(folder != nullptr, "cannot add a storage");
      Write(*child, GSF_OUTFILE(folder.get()));
      // Each child storage is closed before the next sibling is started.
      Check(gsf_output_close(folder.get()), "cannot close a storage");
    }
  }

private:
  // FALSE creates a stream. Empty bytes skip the write but still leave an empty stream in the
  // file.
  static void WriteStream(GsfOutfile* out, const std::string& name, const std::string& bytes) {
    Owner<GsfOutput> stream(gsf_outfile_new_child(out, name.c_str(), FALSE));
    Check(stream != nullptr, "cannot add a stream");
    Check(bytes.empty() || gsf_output_write(stream.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data())),
          "cannot write a stream");
    Check(gsf_output_close(stream.get()), "cannot close a stream");
  }
};

// Writes this storage as the root of an OLE2 compound file held in memory and returns its bytes.
std::string MsgStorage::Build() const {
  // libgsf must be initialised before any of its objects are made. The call is repeated on each
  // Build.
  gsf_init();
  Owner<GsfOutput> memory(gsf_output_memory_new());
  {
    Owner<GsfOutfile> root(gsf_outfile_msole_new(memory.get()));
    Check(root != nullptr, "cannot start a compound file");
    StorageWriter::Write(*this, root.get());
    // Closing the root writes the compound file's directory and allocation tables. Its bytes are
    // complete only after this.
    Check(gsf_output_close(GSF_OUTPUT(root.get())), "cannot finish the compound file");
  }
  // Closing the compound file closed the memory under it too.
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  // The bytes are copied out while `memory` still holds its reference. They are released at the
  // end of the function.
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(gsf_output_size(memory.get())));
}

} // namespace pw::test::outlook
