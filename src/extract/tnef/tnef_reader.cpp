// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/tnef/tnef_reader.h"

#include <optional>

#include "extract/tnef/byte_reader.h"
#include "extract/tnef/mapi_properties.h"
#include "common/utf8.h"
#include "extract/tnef/text_decoding.h"

namespace pw::extract::tnef {
namespace {

// ByteReader::U32 reads the first four bytes. A stream whose first four bytes do not give this
// value is refused before any attribute is read.
constexpr std::uint32_t kSignature = 0x223E9F78;

// Level 1 attributes only supply the code page. Level 2 attributes describe attachments. Any other
// level makes ReadTnef throw.
enum Level : std::uint8_t { kMessageLevel = 1, kAttachmentLevel = 2 };

// Attribute identifiers, their type in the high word.
enum AttributeId : std::uint32_t {
  kOemCodepage = 0x00069007,
  kAttachRendData = 0x00069002, // opens each attachment
  kAttachTransportFilename = 0x00069001,
  kAttachment = 0x00069005, // the attachment's MAPI properties
  kAttachData = 0x0006800F,
  kAttachTitle = 0x00018010,
};

/// Level, identifier and length before the data; the checksum after it.
constexpr std::uint64_t kHeaderSize = 1 + 4 + 4;
constexpr std::uint64_t kChecksumSize = 2;

/// What the attributes of one attachment said, still undecoded.
struct Pending {
  std::optional<std::string_view> attachData;
  std::optional<std::string_view> title;
  std::optional<std::string_view> transportName;
  AttachmentProperties properties;
};

// The data bytes are summed as unsigned values and the cast keeps the sum modulo 65536. For
// example, bytes 0xFF, 0xFF, 0x02 give 0x0200.
std::uint16_t Checksum(std::string_view data) {
  std::uint32_t sum = 0;
  for (char c : data) {
    sum += static_cast<unsigned char>(c);
  }
  return static_cast<std::uint16_t>(sum);
}

// Text marked as UTF-16 ignores the code page. 8-bit text goes through EightBitToUtf8 with the
// stream's code page, which is 0 when the stream gave none.
std::string Decode(const RawText& text, std::uint32_t codePage) {
  return text.utf16 ? common::Utf16LeToUtf8(text.bytes) : EightBitToUtf8(text.bytes, codePage);
}

std::string ChooseName(const Pending& p, std::uint32_t codePage) {
  const AttachmentProperties& props = p.properties;
  // The candidates are tried in this order, and the first that decodes to a non-empty string wins.
  // So an empty long file name falls through to the transport name, and so on.
  for (const auto& candidate :
       {props.longFileName, p.transportName ? std::optional<RawText>(RawText{*p.transportName}) : std::nullopt,
        props.fileName, p.title ? std::optional<RawText>(RawText{*p.title}) : std::nullopt, props.displayName}) {
    if (candidate) {
      std::string name = Decode(*candidate, codePage);
      if (!name.empty()) {
        return name;
      }
    }
  }
  return {};
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

/// The attachment `p` describes, or nothing when it carries no bytes.
std::optional<Attachment> Finish(const Pending& p, std::uint32_t codePage) {
  const AttachmentProperties& props = p.properties;
  Attachment out;
  // A data object counts as an embedded message when it is flagged as a message or the attach
  // method is 5. That outranks attAttachData. Otherwise the order is attAttachData, then the
  // binary data, then the object. A present but zero-length view is still taken.
  if (props.dataObject && (props.objectIsMessage || props.method == 5u)) {
    out.data = *props.dataObject;
    out.embeddedMessage = true;
  } else if (p.attachData) {
    out.data = *p.attachData;
  } else if (props.dataBinary) {
    out.data = *props.dataBinary;
  } else if (props.dataObject) {
    out.data = *props.dataObject;
  } else {
    return std::nullopt;
  }
  out.name = ChooseName(p, codePage);
  // An unnamed embedded message stays unnamed. "Report" becomes "Report.tnef", while "a.tnef" is
  // left as it is.
  if (out.embeddedMessage && !out.name.empty() && !EndsWith(out.name, ".tnef")) {
    out.name += ".tnef";
  }
  if (props.mimeTag) {
    out.mimeTag = Decode(*props.mimeTag, codePage);
  }
  return out;
}

std::string At(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

} // namespace

std::vector<Attachment> ReadTnef(std::string_view stream) {
  ByteReader in(stream, 0, "the stream");
  // The six bytes are the signature and the legacy key. Checking them first makes a short stream
  // throw TnefError at offset 0.
  if (in.Remaining() < 6 || in.U32("signature") != kSignature) {
    throw TnefError("bad TNEF signature", 0);
  }
  in.U16("legacy key");

  std::uint32_t codePage = 0;
  std::vector<Pending> pending;
  while (in.Remaining() > 0) {
    const auto offset = in.Offset();
    // Every attribute needs at least 9 header bytes and 2 checksum bytes before anything of it is
    // read.
    if (in.Remaining() < kHeaderSize + kChecksumSize) {
      throw TnefError("attribute" + At(offset) + " runs past the end of the stream", offset);
    }
    const auto level = static_cast<std::uint8_t>(in.Take(1, "attribute")[0]);
    const auto id = in.U32("attribute");
    const auto length = in.U32("attribute");
    // After the header, at least 2 bytes remain because of the check above, so the subtraction
    // cannot wrap. For example, with 10 bytes left, a length of 9 exceeds 8 and throws.
    if (length > in.Remaining() - kChecksumSize) {
      throw TnefError("attribute" + At(offset) + " runs past the end of the stream", offset);
    }
    const auto dataOffset = in.Offset();
    const auto data = in.Take(length, "attribute");
    if (in.U16("attribute") != Checksum(data)) {
      throw TnefError("checksum mismatch in the attribute" + At(offset), offset);
    }

    // Only the code page is kept from message-level attributes, and only when it has 4 bytes. A
    // later code page attribute overrides an earlier one.
    if (level == kMessageLevel) {
      if (id == kOemCodepage && data.size() >= 4) {
        codePage = ByteReader(data, dataOffset, "").U32("code page");
      }
      continue;
    }
    if (level != kAttachmentLevel) {
      throw TnefError("unknown attribute level " + std::to_string(level) + At(offset), offset);
    }
    // An attachment opens with its rendering data; a writer that leaves it
    // out still gets one attachment for what follows.
    if (id == kAttachRendData || pending.empty()) {
      pending.emplace_back();
    }
    Pending& current = pending.back();
    switch (id) {
    case kAttachData:
      current.attachData = data;
      break;
    case kAttachTitle:
      current.title = data;
      break;
    case kAttachTransportFilename:
      current.transportName = data;
      break;
    case kAttachment:
      // Both offsets are passed so that property errors can name a place in the whole stream.
      ReadAttachmentProperties(data, offset, dataOffset, current.properties);
      break;
    // Other attachment attributes are ignored. A repeated attribute overwrites the earlier value
    // for the same attachment.
    default:
      break;
    }
  }

  std::vector<Attachment> attachments;
  // Attachments are finished only after the whole stream has been read. So a later TnefError
  // yields none of them, and the final code page decodes the names of every attachment.
  for (const Pending& p : pending) {
    if (auto attachment = Finish(p, codePage)) {
      attachments.push_back(std::move(*attachment));
    }
  }
  return attachments;
}

} // namespace pw::extract::tnef
