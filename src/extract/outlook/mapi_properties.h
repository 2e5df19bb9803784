// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The byte layouts of MS-OXMSG that need no compound file: property tags,
// the names of property streams, the fixed-size property stream and the
// two string encodings. Pure functions over bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pw::extract::outlook {

// Property types (the low 16 bits of a tag).
constexpr std::uint16_t kTypeLong = 0x0003;
constexpr std::uint16_t kTypeBoolean = 0x000B;
constexpr std::uint16_t kTypeObject = 0x000D;
constexpr std::uint16_t kTypeString8 = 0x001E;
constexpr std::uint16_t kTypeUnicode = 0x001F;
constexpr std::uint16_t kTypeSystemTime = 0x0040;
constexpr std::uint16_t kTypeBinary = 0x0102;

// Property ids (the high 16 bits of a tag).
constexpr std::uint16_t kSubject = 0x0037;
constexpr std::uint16_t kClientSubmitTime = 0x0039;
constexpr std::uint16_t kSentRepresentingName = 0x0042;
constexpr std::uint16_t kSentRepresentingAddressType = 0x0064;
constexpr std::uint16_t kSentRepresentingEmailAddress = 0x0065;
constexpr std::uint16_t kSenderName = 0x0C1A;
constexpr std::uint16_t kSenderAddressType = 0x0C1E;
constexpr std::uint16_t kSenderEmailAddress = 0x0C1F;
constexpr std::uint16_t kMessageDeliveryTime = 0x0E06;
constexpr std::uint16_t kInternetMessageId = 0x1035;
constexpr std::uint16_t kSenderSmtpAddress = 0x5D01;
constexpr std::uint16_t kSentRepresentingSmtpAddress = 0x5D02;
constexpr std::uint16_t kDisplayName = 0x3001;
constexpr std::uint16_t kAttachDataBinary = 0x3701; // also the data object
constexpr std::uint16_t kAttachFileName = 0x3704;
constexpr std::uint16_t kAttachMethod = 0x3705;
constexpr std::uint16_t kAttachLongFileName = 0x3707;
constexpr std::uint16_t kAttachMimeTag = 0x370E;
constexpr std::uint16_t kAttachContentId = 0x3712;
constexpr std::uint16_t kInternetCodePage = 0x3FDE;
constexpr std::uint16_t kMessageLocale = 0x3FF1;
constexpr std::uint16_t kMessageCodePage = 0x3FFD;
constexpr std::uint16_t kAttachmentHidden = 0x7FFE;

// Attach methods (PR_ATTACH_METHOD).
constexpr std::uint32_t kAttachEmbeddedMessage = 5;
constexpr std::uint32_t kAttachOle = 6;

// Names of storages and streams.
constexpr std::string_view kPropertiesStream = "__properties_version1.0";
constexpr std::string_view kNamedPropertiesStorage = "__nameid_version1.0";
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";
constexpr std::string_view kRecipientPrefix = "__recip_version1.0_#";
constexpr std::string_view kPropertyStreamPrefix = "__substg1.0_";

// Headers in front of the 16-byte entries of a property stream.
constexpr std::size_t kTopLevelHeaderSize = 32;
constexpr std::size_t kEmbeddedHeaderSize = 24;
constexpr std::size_t kAttachmentHeaderSize = 8;
constexpr std::size_t kPropertyEntrySize = 16;

/// The CLSID of a standalone message file's root storage,
/// {00020D0B-0000-0000-C000-000000000046}, as stored (little-endian).
extern const unsigned char kMessageClassId[16];

/// "__substg1.0_IIIITTTT": the stream of property `id` of type `type`,
/// in upper-case hex.
std::string PropertyStreamName(std::uint16_t id, std::uint16_t type);

/// The number of an attachment storage's name (`__attach_version1.0_#` and
/// eight hex digits, either case); nothing for any other name.
std::optional<std::uint32_t> AttachmentNumber(std::string_view name);

/// The 8-byte value of property `id` of type `type` in a property stream
/// whose entries start after `headerSize` bytes, as a little-endian number
/// (a PT_LONG fills its low 32 bits, a PT_BOOLEAN its low byte); nothing
/// when the stream has no such entry (a cut last entry is ignored).
std::optional<std::uint64_t> FindFixedProperty(std::string_view stream, std::size_t headerSize, std::uint16_t id,
                                               std::uint16_t type);

/// The 32-bit value of property `id` of type PT_LONG, as FindFixedProperty.
std::optional<std::uint32_t> FindLongProperty(std::string_view stream, std::size_t headerSize, std::uint16_t id);

/// Property `id` of type PT_BOOLEAN, as FindFixedProperty: true when its
/// byte is not 0 (the padding after it is not looked at).
std::optional<bool> FindBooleanProperty(std::string_view stream, std::size_t headerSize, std::uint16_t id);

/// The moment a FILETIME (100-nanosecond ticks since 1601-01-01 UTC) names,
/// to the second; nothing for 0 (no time set) and for a time after the year
/// 9999, which no message was sent in (0x7FFF... stands for "never").
std::optional<std::chrono::sys_seconds> FileTimeToSeconds(std::uint64_t fileTime);

/// UTF-8 of windows-1252 `bytes` up to the first NUL byte. The five bytes
/// 1252 leaves undefined keep their own code points, as Windows does.
std::string Windows1252ToUtf8(std::string_view bytes);

} // namespace pw::extract::outlook
