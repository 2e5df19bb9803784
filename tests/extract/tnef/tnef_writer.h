// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pw::extract::tnef::test {

/// Builds TNEF streams for tests, byte by byte as the format lays them out.
inline void PutLittleEndian(std::string& out, std::uint64_t value, unsigned width) {
  // Writes the lowest byte first and keeps only `width` bytes, so value 0x12345 with width 2
  // appends 45 23 and drops the 01.
  for (unsigned i = 0; i < width; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

inline std::uint16_t SumOfBytes(std::string_view data) {
  // The 32-bit total may wrap on very long data, but 2^32 is a multiple of 2^16, so the truncation
  // below still gives the byte sum modulo 65536; bytes FF FF give 0x01FE.
  std::uint32_t sum = 0;
  for (char c : data) {
    sum += static_cast<unsigned char>(c);
  }
  return static_cast<std::uint16_t>(sum);
}

inline void Pad(std::string& out) {
  // Alignment is measured from the start of `out`, not from the last value appended: a size of 5
  // grows to 8, and a size of 8 is left alone.
  while (out.size() % 4 != 0) {
    out += '\0';
  }
}

/// UTF-16LE bytes of ASCII or of explicit code units.
inline std::string Utf16(std::u16string_view text) {
  std::string out;
  // Each code unit becomes two bytes, low byte first, and no terminator is added, so callers
  // append their own two NUL bytes.
  for (char16_t unit : text) {
    PutLittleEndian(out, unit, 2);
  }
  return out;
}

// Appends to one growing byte string: the constructor writes the stream header, and each call then
// adds one whole attribute and returns the writer, so calls chain in the order the attributes
// should appear.
class TnefWriter {
public:
  // The level byte written before each attribute's id.
  static constexpr std::uint8_t kMessage = 1;
  static constexpr std::uint8_t kAttachment = 2;

  TnefWriter() {
    // These six header bytes come before any attribute, so every offset in ends() counts them.
    PutLittleEndian(m_bytes, 0x223E9F78, 4);
    PutLittleEndian(m_bytes, 0x0001, 2);
  }

  TnefWriter& Attribute(std::uint8_t level, std::uint32_t id, std::string_view data) {
    // The checksum covers only the data, never the level, id or length.
    return AttributeWithChecksum(level, id, data, SumOfBytes(data));
  }

  TnefWriter& AttributeWithChecksum(std::uint8_t level, std::uint32_t id, std::string_view data,
                                    std::uint16_t checksum) {
    // The layout is level (1 byte), id (4), data length (4), data, checksum (2), so an attribute
    // takes 11 bytes plus its data; any checksum may be passed here, including one that does not
    // match the data.
    m_bytes += static_cast<char>(level);
    PutLittleEndian(m_bytes, id, 4);
    PutLittleEndian(m_bytes, data.size(), 4);
    m_bytes += data;
    PutLittleEndian(m_bytes, checksum, 2);
    // With the six header bytes, a first Version() attribute (4 data bytes, 15 in all) records 21
    // here.
    m_ends.push_back(m_bytes.size());
    return *this;
  }

  TnefWriter& Version() {
    std::string data;
    PutLittleEndian(data, 0x00010000, 4);
    return Attribute(kMessage, 0x00089006, data);
  }

  TnefWriter& CodePage(std::uint32_t codePage) {
    std::string data;
    PutLittleEndian(data, codePage, 4);
    // The data is eight bytes: the code page followed by four zero bytes.
    PutLittleEndian(data, 0, 4);
    return Attribute(kMessage, 0x00069007, data);
  }

  /// attAttachRendData: opens an attachment (a file, at no position).
  TnefWriter& OpenAttachment() {
    std::string data;
    // 2 + 4 + 2 + 2 + 4 bytes make 14 bytes of attribute data.
    PutLittleEndian(data, 1, 2);
    PutLittleEndian(data, 0xFFFFFFFF, 4);
    PutLittleEndian(data, 0xFFFF, 2);
    PutLittleEndian(data, 0xFFFF, 2);
    PutLittleEndian(data, 0, 4);
    return Attribute(kAttachment, 0x00069002, data);
  }

  // The NUL is part of the data and of its checksum, so "a.eml" is written as 6 bytes.
  TnefWriter& Title(std::string_view title) { return Attribute(kAttachment, 0x00018010, std::string(title) + '\0'); }
  TnefWriter& Data(std::string_view data) { return Attribute(kAttachment, 0x0006800F, data); }
  // `list` is written unchanged, typically the output of PropertyList::bytes().
  TnefWriter& Properties(std::string_view list) { return Attribute(kAttachment, 0x00069005, list); }

  const std::string& bytes() const { return m_bytes; }
  /// The size of the stream after each attribute so far.
  const std::vector<std::size_t>& ends() const { return m_ends; }

private:
  std::string m_bytes;
  std::vector<std::size_t> m_ends;
};

/// A MAPI property list (the data of attAttachment or attMsgProps).
class PropertyList {
public:
  // Type codes written in each property tag by Tag().
  static constexpr std::uint16_t kLong = 0x0003;
  static constexpr std::uint16_t kObject = 0x000D;
  static constexpr std::uint16_t kString8 = 0x001E;
  static constexpr std::uint16_t kUnicode = 0x001F;
  static constexpr std::uint16_t kBinary = 0x0102;
  // No method here ORs this flag in, so callers combine it into `type` themselves, for example
  // kLong | kMultiValued for 0x1003.
  static constexpr std::uint16_t kMultiValued = 0x1000;

  PropertyList& Long(std::uint16_t id, std::uint32_t value) {
    // A tag and a four-byte value make 8 bytes, which keeps m_body aligned without padding.
    Tag(kLong, id);
    PutLittleEndian(m_body, value, 4);
    return *this;
  }
  /// A fixed-size value of `width` bytes (padded to four).
  PropertyList& Fixed(std::uint16_t type, std::uint16_t id, unsigned width) {
    Tag(type, id);
    // Width 2 gives two 0x11 filler bytes followed by two zero bytes of padding.
    m_body.append(width, '\x11');
    Pad(m_body);
    return *this;
  }
  /// A multi-valued fixed-size property of `count` values of `width` bytes.
  PropertyList& MultiFixed(std::uint16_t type, std::uint16_t id, std::uint32_t count, unsigned width) {
    Tag(type, id);
    PutLittleEndian(m_body, count, 4);
    // Widening to size_t before the multiplication keeps count * width from wrapping in 32 bits;
    // count 3 with width 8 adds 4 + 24 bytes, and nothing is padded.
    m_body.append(std::size_t{count} * width, '\x33');
    return *this;
  }
  PropertyList& String8(std::uint16_t id, std::string_view text) {
    // "ab" is stored with length 3 (the NUL included) and padded to 4 bytes.
    return Counted(kString8, id, {std::string(text) + '\0'});
  }
  PropertyList& Unicode(std::uint16_t id, std::u16string_view text) {
    // u"ab" is stored with length 6 (two NUL bytes included) and padded to 8 bytes.
    return Counted(kUnicode, id, {Utf16(text) + std::string(2, '\0')});
  }
  PropertyList& Binary(std::uint16_t id, std::string_view bytes) { return Counted(kBinary, id, {std::string(bytes)}); }
  PropertyList& Object(std::uint16_t id, std::string_view iid, std::string_view bytes) {
    // The interface id and the payload form a single counted value, so the length written covers
    // both.
    return Counted(kObject, id, {std::string(iid) + std::string(bytes)});
  }
  /// A property whose values each carry their length.
  PropertyList& Counted(std::uint16_t type, std::uint16_t id, std::initializer_list<std::string> values) {
    Tag(type, id);
    // Writes the number of values, then each value's length (terminator included, padding
    // excluded), its bytes, and padding to four; an empty list writes only a zero count.
    PutLittleEndian(m_body, values.size(), 4);
    for (const auto& value : values) {
      PutLittleEndian(m_body, value.size(), 4);
      m_body += value;
      Pad(m_body);
    }
    return *this;
  }
  /// The tag of a named property with a numeric name; add its value next.
  PropertyList& NamedById(std::uint16_t type, std::uint16_t id, std::uint32_t number) {
    Tag(type, id);
    // Sixteen 0x22 filler bytes, then kind 0 and the number; the property's value is not written,
    // so it must follow through RawLong, Raw or similar calls.
    m_body.append(16, '\x22');
    PutLittleEndian(m_body, 0, 4);
    PutLittleEndian(m_body, number, 4);
    return *this;
  }
  /// The tag of a named property with a string name.
  PropertyList& NamedByString(std::uint16_t type, std::uint16_t id, std::u16string_view name) {
    Tag(type, id);
    m_body.append(16, '\x22');
    // Kind 1 marks a string name, whose length includes the two-byte terminator but not the
    // padding.
    PutLittleEndian(m_body, 1, 4);
    const std::string bytes = Utf16(name) + std::string(2, '\0');
    PutLittleEndian(m_body, bytes.size(), 4);
    m_body += bytes;
    Pad(m_body);
    return *this;
  }
  PropertyList& RawLong(std::uint32_t value) {
    // Raw writers skip Tag(), so the property count stays as it is and the bytes count as part of
    // the property before them.
    PutLittleEndian(m_body, value, 4);
    return *this;
  }
  PropertyList& Raw(std::string_view bytes) {
    m_body += bytes;
    return *this;
  }

  std::string bytes() const {
    std::string out;
    // The count is taken when bytes() is called, so it covers every Tag() made so far; the
    // four-byte prefix keeps m_body's four-byte alignment.
    PutLittleEndian(out, m_count, 4);
    return out + m_body;
  }

private:
  void Tag(std::uint16_t type, std::uint16_t id) {
    // Each tag is type then id, two bytes each, low byte first; this is the only place m_count
    // grows.
    ++m_count;
    PutLittleEndian(m_body, type, 2);
    PutLittleEndian(m_body, id, 2);
  }

  std::uint32_t m_count = 0;
  std::string m_body;
};

// The explicit length of 16 is required because these strings contain NUL bytes, where
// construction from a plain C string would stop.
inline const std::string kIidMessage{"\x07\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};
inline const std::string kIidStorage{"\x0B\x00\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};

} // namespace pw::extract::tnef::test
