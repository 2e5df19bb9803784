// SPDX-License-Identifier: GPL-3.0-or-later
// The Outlook .msg reader over a file held in an unnamed memory file: open,
// list the attachments and save every one to a sink that keeps nothing. No
// crash; every piece within the bound; a file attachment gives exactly the
// size it announced; an attached message saved whole opens again or is
// refused with an Error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/unique_fd.h"
#include "extract/outlook/outlook_message.h"
#include "fuzz/fuzz_check.h"

using namespace pw;
using extract::outlook::AttachmentKind;
using extract::outlook::OutlookMessage;
using fuzz::Check;

namespace {

/// An unnamed memory file holding `size` bytes, and its path.
struct MemoryFile {
  MemoryFile() : fd(::memfd_create("outlook-fuzz", MFD_CLOEXEC)) {
    Check(fd.get() >= 0, __LINE__);
    path = "/proc/self/fd/" + std::to_string(fd.get());
  }
  void Append(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      Check(n > 0, __LINE__);
      done += static_cast<std::size_t>(n);
    }
  }
  common::UniqueFd fd;
  std::string path;
};

void SaveEverything(const OutlookMessage& message, bool openSavedMessages) {
  for (std::size_t i = 0; i < message.attachments().size(); ++i) {
    const auto& attachment = message.attachments()[i];
    std::uint64_t total = 0;
    MemoryFile saved;
    const bool keep = openSavedMessages && attachment.kind == AttachmentKind::EmbeddedMessage;
    try {
      message.SaveAttachment(i, [&](std::string_view piece) {
        Check(piece.size() <= OutlookMessage::kMaxPiece, __LINE__);
        total += piece.size();
        if (keep) {
          saved.Append(piece);
        }
      });
    } catch (const common::Error&) {
      continue;
    }
    Check(attachment.kind != AttachmentKind::NoData, __LINE__);
    if (attachment.kind == AttachmentKind::File) {
      Check(total == attachment.size, __LINE__);
    }
    if (keep) {
      try {
        SaveEverything(OutlookMessage::Open(saved.path), false);
      } catch (const common::Error&) {
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile input;
  input.Append(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    SaveEverything(OutlookMessage::Open(input.path), true);
  } catch (const common::Error&) {
  }
  return 0;
}
