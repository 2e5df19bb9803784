// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/outlook/storage_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/error.h"
#include "common/unique_fd.h"
#include "extract/outlook/compound_storage.h"
#include "extract/outlook/gobject_owner.h"
#include "extract/outlook/mapi_properties.h"

namespace pw::extract::outlook {

namespace {

// Deepest nesting CopyStorage accepts: the root is depth 0, and a storage at depth 65 throws, so a
// directory loop that the entry budget has not yet stopped cannot recurse without end.
constexpr int kMaxDepth = 64;

// Deleter for FileOwner: dropping the owner closes the FILE and, once fdopen has taken it over,
// the descriptor under it; fclose's result is not checked.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileOwner = std::unique_ptr<std::FILE, FileClose>;

/// An unnamed read-write file in the temporary folder: O_TMPFILE where the
/// file system has it, else a named one removed at once.
FileOwner OpenUnnamedFile(const std::string& where) {
  // The error_code overload does not throw; when no temporary folder can be found, /tmp is used.
  std::error_code ec;
  const auto folder = std::filesystem::temp_directory_path(ec);
  const std::string folderText = ec ? std::string("/tmp") : folder.string();
  // O_TMPFILE makes a file with no name in the folder; 0600 limits it to the owner, and O_CLOEXEC
  // keeps it out of child processes.
  common::UniqueFd fd(::open(folderText.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // Where O_TMPFILE fails, mkstemp makes a named file and unlinks it at once, so only the open
  // descriptor keeps it alive.
  if (fd.get() < 0) {
    std::string pattern = folderText + "/pw-msg-XXXXXX";
    fd = common::UniqueFd(::mkstemp(pattern.data()));
    if (fd.get() < 0) {
      throw common::ErrnoError(where + ": cannot make a temporary file in", folderText);
    }
    ::unlink(pattern.c_str());
  }
  // "w+b" lets libgsf write the file and StreamFile read it back through the same descriptor.
  FileOwner file(::fdopen(fd.get(), "w+b"));
  if (!file) {
    throw common::ErrnoError(where + ": cannot open a temporary file in", folderText);
  }
  // Released only after fdopen succeeded: from here the FILE owns the descriptor, so keeping it in
  // fd as well would close it twice.
  fd.release();
  return file;
}

/// Copies a tree of storages and streams into a libgsf compound file
/// writer, keeping count against the budgets.
class TreeCopy {
public:
  // Both budgets count down over the whole tree. m_where is held by reference, so the string must
  // outlive this object.
  TreeCopy(std::uint64_t byteBudget, std::uint64_t entryBudget, const std::string& where)
      : m_bytesLeft(byteBudget), m_entriesLeft(entryBudget), m_where(where) {}

  // Only the root call gets a non-null `top`, so header widening and the added named-property
  // storage touch only the root's direct children; every nested call passes nullptr.
  void CopyStorage(GsfInfile* from, GsfOutfile* to, int depth, const StandaloneFixes* top) {
    if (depth > kMaxDepth) {
      throw common::Error(m_where + ": the compound file's storages nest too deep", m_where);
    }
    bool hasNamedProperties = false;
    const int count = gsf_infile_num_children(from);
    for (int i = 0; i < count; ++i) {
      const char* name = gsf_infile_name_by_index(from, i);
      GObjectOwner<GsfInput> child(gsf_infile_child_by_index(from, i));
      // A child that cannot be opened fails the whole save rather than leaving a hole in the saved
      // file.
      if (name == nullptr || !child) {
        throw common::Error(m_where + ": an entry of the compound file cannot be opened", m_where);
      }
      const std::string_view nameView(name);
      hasNamedProperties = hasNamedProperties || nameView == kNamedPropertiesStorage;
      const bool widen = top != nullptr && top->widenPropertyHeader && nameView == kPropertiesStream;
      CopyEntry(child.get(), name, to, depth, widen);
    }
    // The shared mapping is added after the storage's own children, and only when none of them
    // already carried that name.
    if (top != nullptr && top->namedProperties != nullptr && !hasNamedProperties) {
      CopyEntry(GSF_INPUT(top->namedProperties), std::string(kNamedPropertiesStorage), to, depth, false);
    }
  }

private:
  // Every entry, stream or storage, takes one from the entry budget. A directory that reaches the
  // same subtree from many places uses it up: with a budget of 3, the fourth entry throws.
  void CopyEntry(GsfInput* from, const std::string& name, GsfOutfile* to, int depth, bool widen) {
    if (m_entriesLeft == 0) {
      throw common::Error(m_where + ": the compound file's directory repeats itself", m_where);
    }
    --m_entriesLeft;
    GsfInfile* storage = AsStorage(from);
    // The third argument makes the new child a storage when AsStorage found one, and a stream
    // otherwise.
    GObjectOwner<GsfOutput> out(gsf_outfile_new_child(to, name.c_str(), storage != nullptr));
    if (!out) {
      throw common::Error(m_where + ": cannot add " + name + " to the saved compound file", m_where);
    }
    if (storage != nullptr) {
      CopyClassId(storage, out.get());
      CopyStorage(storage, GSF_OUTFILE(out.get()), depth + 1, nullptr);
    } else {
      CopyStream(from, out.get(), widen);
    }
    // Each child is closed before the next one starts, so a failed close is reported at that
    // entry.
    Close(out.get());
  }

  // The class id is copied only when both sides are OLE2 and one can be read; otherwise the new
  // storage keeps whatever the writer gives it.
  void CopyClassId(GsfInfile* from, GsfOutput* to) {
    guint8 id[16] = {};
    if (GSF_IS_INFILE_MSOLE(from) && GSF_IS_OUTFILE_MSOLE(to) &&
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), id)) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), id);
    }
  }

  void CopyStream(GsfInput* from, GsfOutput* to, bool widen) {
    const auto write = [&](std::string_view bytes) { Write(to, bytes); };
    if (widen) {
      // A standalone message's header has 8 more reserved bytes than an
      // embedded one's; the entries follow unchanged.
      std::string header = ReadStreamStart(from, kEmbeddedHeaderSize, m_where);
      // The embedded header read is padded with zero bytes, 24 bytes becoming 32, and written
      // ahead of the entries.
      header.resize(kTopLevelHeaderSize, '\0');
      write(header);
    } else if (gsf_input_seek(from, 0, G_SEEK_SET)) {
      throw common::Error(m_where + ": the compound file is cut short or damaged (a stream cannot be read)", m_where);
    }
    StreamRest(from, write, m_where);
  }

  void Write(GsfOutput* to, std::string_view bytes) {
    // The budget is checked before writing; running out gives the same message as the entry
    // budget, since copying one subtree many times is what makes the bytes outgrow it.
    if (bytes.size() > m_bytesLeft) {
      throw common::Error(m_where + ": the compound file's directory repeats itself", m_where);
    }
    m_bytesLeft -= bytes.size();
    if (!bytes.empty() && !gsf_output_write(to, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()))) {
      throw WriteFailure(to);
    }
  }

  void Close(GsfOutput* out) {
    if (!gsf_output_close(out)) {
      throw WriteFailure(out);
    }
  }

  // Builds the error without throwing it; it uses libgsf's own message when there is one.
  common::Error WriteFailure(GsfOutput* out) const {
    const GError* error = gsf_output_error(out);
    return common::Error(m_where + ": cannot write the temporary file: " +
                             (error != nullptr && error->message != nullptr ? error->message : "write failed"),
                         m_where);
  }

  std::uint64_t m_bytesLeft;
  std::uint64_t m_entriesLeft;
  const std::string& m_where;
};

/// Hands every byte of `file` to `write` in bounded pieces.
void StreamFile(std::FILE* file, const ByteSink& write, const std::string& where) {
  // Flushing moves bytes still in the stdio buffer to the descriptor before pread reads the file.
  if (std::fflush(file) != 0) {
    throw common::ErrnoError(where + ": cannot write the temporary file");
  }
  const int fd = ::fileno(file);
  std::vector<char> buffer(OutlookMessage::kMaxPiece);
  for (off_t at = 0;;) {
    // pread takes an explicit offset, so the FILE's position does not matter, and it reads at most
    // kMaxPiece bytes, the limit ByteSink promises.
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    // A read cut short by a signal is simply retried at the same offset.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw common::ErrnoError(where + ": cannot read the temporary file");
    }
    if (got == 0) {
      return;
    }
    write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    at += got;
  }
}

} // namespace

void WriteStorageAsFile(GsfInfile* storage, const StandaloneFixes& fixes, std::uint64_t byteBudget,
                        std::uint64_t entryBudget, const ByteSink& write, const std::string& where) {
  // libgsf is set up before any of its calls.
  InitGsf();
  FileOwner file = OpenUnnamedFile(where);
  {
    // keep_open: the FILE stays ours, to read back once libgsf is done.
    GObjectOwner<GsfOutput> sink(gsf_output_stdio_new_FILE("temporary file", file.get(), TRUE));
    if (!sink) {
      throw common::Error(where + ": cannot write the temporary file", where);
    }
    GObjectOwner<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
    if (!root) {
      throw common::Error(where + ": cannot start the saved compound file", where);
    }
    // The root gets the storage's own class id when it has a non-zero one; failing that, an
    // embedded message gets the message class id, and anything else keeps all zeros.
    guint8 id[16] = {};
    const bool hasId = GSF_IS_INFILE_MSOLE(storage) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(storage), id) &&
                       std::any_of(std::begin(id), std::end(id), [](guint8 b) { return b != 0; });
    if (!hasId && fixes.widenPropertyHeader) {
      std::memcpy(id, kMessageClassId, sizeof id);
    }
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()), id);

    // One TreeCopy serves the whole tree, so its budgets bound the total rather than each storage.
    TreeCopy copy(byteBudget, entryBudget, where);
    copy.CopyStorage(storage, root.get(), 0, &fixes);
    // Closing the compound file closes the sink under it as well.
    if (!gsf_output_close(GSF_OUTPUT(root.get())) ||
        (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()))) {
      throw common::Error(where + ": cannot write the temporary file", where);
    }
  }
  // Runs after the block has destroyed the libgsf writers, so everything they wrote is in the file
  // when it is read back.
  StreamFile(file.get(), write, where);
}

} // namespace pw::extract::outlook
