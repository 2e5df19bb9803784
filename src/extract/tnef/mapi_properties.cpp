// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/tnef/mapi_properties.h"

#include <cstdio>

#include "extract/tnef/byte_reader.h"

namespace pw::extract::tnef {
namespace {

// Type codes as the type field gives them once the multi-valued flag is removed; other codes make
// the reader throw.
enum PropertyType : std::uint16_t {
  kShort = 0x0002,
  kLong = 0x0003,
  kFloat = 0x0004,
  kDouble = 0x0005,
  kCurrency = 0x0006,
  kAppTime = 0x0007,
  kError = 0x000A,
  kBoolean = 0x000B,
  kObject = 0x000D,
  kInteger64 = 0x0014,
  kString8 = 0x001E,
  kUnicode = 0x001F,
  kSysTime = 0x0040,
  kClassId = 0x0048,
  kBinary = 0x0102,
};
// Set in the type field when the property holds a counted array of values of the base type.
constexpr std::uint16_t kMultiValued = 0x1000;
// Ids from this value on are named properties, whose name follows the id in the stream.
constexpr std::uint16_t kFirstNamedId = 0x8000;

enum PropertyId : std::uint16_t {
  kDisplayName = 0x3001,
  kAttachDataBin = 0x3701, // PR_ATTACH_DATA_OBJ when its type is kObject
  kAttachFileName = 0x3704,
  kAttachMethod = 0x3705,
  kAttachLongFileName = 0x3707,
  kAttachMimeTag = 0x370E,
};

// An object value begins with this 16-byte interface identifier; a match sets objectIsMessage.
constexpr std::string_view kIidMessage{"\x07\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};
constexpr std::uint64_t kIidSize = 16;

/// The bytes a value of fixed-size type `type` takes, 0 for a type whose
/// values carry their own length. Two-byte values are padded to four.
std::uint64_t FixedSize(std::uint16_t type) {
  switch (type) {
  case kShort:
  case kBoolean:
  case kLong:
  case kFloat:
  case kError:
    return 4;
  case kDouble:
  case kCurrency:
  case kAppTime:
  case kInteger64:
  case kSysTime:
    return 8;
  case kClassId:
    return 16;
  // Zero covers both counted and unknown types; the caller separates them with IsCounted.
  default:
    return 0;
  }
}

bool IsCounted(std::uint16_t type) {
  return type == kObject || type == kString8 || type == kUnicode || type == kBinary;
}

// Masks to 16 bits, so a value always gives six characters plus NUL within the buffer, e.g. 0x1F
// gives "0x001F".
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

/// Skips the name of a named property: GUID, kind, then a number or a
/// counted UTF-16 string padded to four bytes.
void SkipName(ByteReader& in) {
  // The GUID is skipped unread; only the kind decides what follows.
  in.Take(16, "property name");
  const auto kindOffset = in.Offset();
  const auto kind = in.U32("property name");
  // Kind 0 is a four-byte number; kind 1 is a byte length, that many bytes and padding to four.
  if (kind == 0) {
    in.U32("property name");
  } else if (kind == 1) {
    const auto length = in.U32("property name");
    in.Take(length, "property name");
    in.SkipPadding(length);
  } else {
    throw TnefError("unknown property name kind " + std::to_string(kind) + " at offset " + std::to_string(kindOffset),
                    kindOffset);
  }
}

/// One counted value: its length, its bytes, padding.
std::string_view CountedValue(ByteReader& in) {
  // The start is taken before the length, so a value too long is reported where its length field
  // begins.
  const auto start = in.Offset();
  const auto length = in.U32("property value");
  const auto bytes = in.Take(length, "property value", start);
  in.SkipPadding(length);
  return bytes;
}

// Reads four bytes low byte first, so bytes 01 00 00 00 give 1; callers pass values of fixed size
// 4.
std::uint32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// Keeps only the listed ids and only with the expected type; others are ignored. A later property
// with the same id replaces an earlier one, and every view points into `data`.
void Keep(std::uint16_t id, std::uint16_t type, std::string_view value, std::uint64_t offset,
          AttachmentProperties& into) {
  const bool text = type == kString8 || type == kUnicode;
  const RawText raw{value, type == kUnicode};
  switch (id) {
  case kDisplayName:
    if (text)
      into.displayName = raw;
    break;
  case kAttachFileName:
    if (text)
      into.fileName = raw;
    break;
  case kAttachLongFileName:
    if (text)
      into.longFileName = raw;
    break;
  case kAttachMimeTag:
    if (text)
      into.mimeTag = raw;
    break;
  case kAttachMethod:
    if (type == kLong)
      into.method = LittleEndian32(value);
    break;
  case kAttachDataBin:
    if (type == kBinary) {
      into.dataBinary = value;
    } else if (type == kObject) {
      // The identifier must be whole before it is compared; a shorter object throws with the
      // property's offset.
      if (value.size() < kIidSize) {
        throw TnefError("attached object at offset " + std::to_string(offset) +
                            " is shorter than its interface identifier",
                        offset);
      }
      into.objectIsMessage = value.substr(0, kIidSize) == kIidMessage;
      into.dataObject = value.substr(kIidSize);
    }
    break;
  default:
    break;
  }
}

} // namespace

void ReadAttachmentProperties(std::string_view data, std::uint64_t attributeOffset, std::uint64_t dataOffset,
                              AttachmentProperties& into) {
  // Offsets in errors count from dataOffset; the region text names the attribute's own offset.
  ByteReader in(data, dataOffset, "the attribute at offset " + std::to_string(attributeOffset));
  const auto count = in.U32("property count");
  // Every property takes at least four bytes, so the loop ends within the
  // attribute whatever the count says.
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto offset = in.Offset();
    const auto type = in.U16("property");
    const auto id = in.U16("property");
    // A named property's name sits between its id and its value and is skipped.
    if (id >= kFirstNamedId) {
      SkipName(in);
    }
    // The flag is cleared so that FixedSize, IsCounted and Keep see the base type.
    const auto base = static_cast<std::uint16_t>(type & ~kMultiValued);
    const bool multi = (type & kMultiValued) != 0;
    const auto fixed = FixedSize(base);
    if (fixed == 0 && !IsCounted(base)) {
      throw TnefError("unknown MAPI property type " + Hex4(type) + " at offset " + std::to_string(offset), offset);
    }
    // A single fixed value has no count: its bytes follow at once.
    if (fixed != 0 && !multi) {
      Keep(id, base, in.Take(fixed, "property value"), offset, into);
      continue;
    }
    // Multi-valued properties and single counted ones both carry a value count here.
    const auto values = in.U32("property value count");
    if (fixed != 0) {
      in.Take(values * fixed, "property value"); // at most 2^32 * 16: no overflow
      continue;
    }
    for (std::uint32_t k = 0; k < values; ++k) {
      const auto value = CountedValue(in);
      // Only the first value of a single-valued counted property is kept; values of multi-valued
      // ones are read only to move past them.
      if (k == 0 && !multi) {
        Keep(id, base, value, offset, into);
      }
    }
  }
}

} // namespace pw::extract::tnef
