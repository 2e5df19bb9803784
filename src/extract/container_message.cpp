// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/container_message.h"

#include <cerrno>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "common/error.h"
#include "common/file_io.h"
#include "common/scratch_file.h"
#include "extract/mailbox/from_unescaper.h"
#include "extract/mime/message_object.h"

namespace pw::extract {

namespace {

/// Messages up to this size are read into memory, as message files are.
constexpr std::uint64_t kInMemoryBytes = 4 * 1024 * 1024;
/// The pieces a large message is copied in.
constexpr std::size_t kCopyBytes = 1024 * 1024;

/// Reads `length` bytes at `offset` of `fd` into `into`; fewer when the
/// file ends first. Throws common::Error naming `path`.
std::size_t ReadAt(int fd, char* into, std::size_t length, std::uint64_t offset, const std::string& path) {
  const ssize_t got = common::PreadAll(fd, into, length, static_cast<off_t>(offset));
  if (got < 0) {
    throw common::ErrnoError("Cannot read", path);
  }
  return static_cast<std::size_t>(got);
}

/// `text` with the quoting of an mbox writer undone, when it has any.
std::string_view Unquoted(std::string_view text, std::string& buffer) {
  if (text.find(">From ") == std::string_view::npos) {
    return text;
  }
  buffer.clear();
  mailbox::FromUnescaper unescaper;
  unescaper.Feed(text, buffer);
  unescaper.Finish(buffer);
  return buffer;
}

} // namespace

void LoadContainerMessage(mime::MessageObject& message, const MessageRange& range, const std::string& path,
                          mime::DecodeAhead* decodedAhead) {
  if (range.length <= kInMemoryBytes) {
    // Not zeroed: every byte used is read, and the parser copies them anyway.
    auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(range.length));
    const std::string_view text(bytes.get(), ReadAt(range.fd, bytes.get(), range.length, range.offset, path));
    std::string unquoted;
    message.LoadFromText(range.unquoteFrom ? Unquoted(text, unquoted) : text, path);
    return;
  }
  common::ScratchFile copy;
  mailbox::FromUnescaper unescaper;
  auto block = std::make_unique_for_overwrite<char[]>(kCopyBytes);
  std::string unquoted;
  for (std::uint64_t at = 0; at < range.length;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBytes, range.length - at));
    const std::size_t got = ReadAt(range.fd, block.get(), want, range.offset + at, path);
    if (got == 0) {
      break; // the container shrank meanwhile: what is there
    }
    const std::string_view piece(block.get(), got);
    if (range.unquoteFrom) {
      unquoted.clear();
      unescaper.Feed(piece, unquoted);
      copy.Write(unquoted);
    } else {
      copy.Write(piece);
    }
    at += got;
  }
  if (range.unquoteFrom) {
    unquoted.clear();
    unescaper.Finish(unquoted);
    copy.Write(unquoted);
  }
  message.LoadFromOpenedFile(copy.Reopen(), path, decodedAhead);
}

} // namespace pw::extract
