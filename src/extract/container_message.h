// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace pw::extract {

namespace mime {
class DecodeAhead;
class MessageObject;
} // namespace mime

/// Where one message lies in a container file.
struct MessageRange {
  int fd = -1;              ///< the container, open for reading (not taken over)
  std::uint64_t offset = 0; ///< its first byte
  std::uint64_t length = 0; ///< its bytes
  bool unquoteFrom = false; ///< an mbox message: ">From " lines lose one ">"
};

/// Reads the message at `range` of the container `path` into `message`. A
/// message up to 4 MiB is read into memory; a larger one is copied into a
/// temporary file first and read from there as a message file is, long
/// Base64 bodies decoded ahead into `decodedAhead`, so memory does not grow
/// with it. Throws common::Error naming `path` when the container cannot
/// be read.
void LoadContainerMessage(mime::MessageObject& message, const MessageRange& range, const std::string& path,
                          mime::DecodeAhead* decodedAhead);

} // namespace pw::extract
