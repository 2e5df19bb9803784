// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lenient Base64 decoder of message bodies and encoded words: it skips
// what it cannot read and never fails. The strict one, with its error
// reports, is in base64_strict.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::extract::decode {

/// A lenient, incremental Base64 decoder for message bodies that arrive in
/// chunks. Characters outside the alphabet are skipped; "=" ends the current
/// group (its complete bytes are kept) and decoding continues with the
/// following characters, so concatenated padded blocks decode in full. It
/// never reports and never fails (short of running out of memory).
class Base64StreamDecoder {
public:
  /// Decodes `chunk` and appends the bytes it completes to `out` (owned by
  /// the caller). A group may be split over any number of chunks.
  void Decode(std::string_view chunk, std::string& out);

  /// Decodes `chunk` into `out`, which must have room for
  /// DecodedRoom(chunk.size()) bytes (some are scratch for block stores).
  /// Returns how many bytes it completed. For callers that reuse a buffer.
  std::size_t DecodeInto(std::string_view chunk, char* out);

  /// DecodeInto for a chunk already packed by KeepBase64Characters (only
  /// characters the decoder reads), which it need not pack again.
  std::size_t DecodePackedInto(std::string_view packed, char* out);

  /// The room DecodeInto needs for a chunk of `encodedBytes`.
  static constexpr std::size_t DecodedRoom(std::size_t encodedBytes) { return (encodedBytes / 4 + 1) * 3 + 32; }

  /// Appends the bytes of an unfinished last group (two or three characters
  /// give one or two bytes; a single character gives nothing) and resets the
  /// decoder for a new body.
  void Finish(std::string& out);

  /// True when the text decoded so far stops inside a group: one to three
  /// characters that no fourth character and no "=" closed. Whole Base64
  /// text never does, so at the end of a body it shows the text was cut.
  /// Ask before Finish.
  bool Unfinished() const { return m_pending != 0; }

private:
  /// Decodes [p, end) to `o` (stores stop short of `limit`); returns the
  /// end of what it wrote.
  unsigned char* DecodeSpan(const unsigned char* p, const unsigned char* end, unsigned char* o,
                            const unsigned char* limit);

  /// Writes the bytes of the unfinished group to `out` (room for two),
  /// forgets the group and returns how many bytes it wrote.
  std::size_t TakePartial(unsigned char* out);

  std::uint32_t m_bits = 0; ///< values of the pending characters, 6 bits each
  int m_pending = 0;        ///< characters of the current group seen (0 to 3)
};

/// Copies the characters of `text` that Base64StreamDecoder reads (the
/// alphabet and "=") to `out`, dropping line breaks and everything else it
/// skips, and returns how many it copied; decoding the copy gives the same
/// bytes as decoding `text`. `out` needs room for text.size() + 8 bytes.
std::size_t KeepBase64Characters(std::string_view text, char* out);

/// True when `text` holds nothing but the Base64 alphabet, "=", line breaks,
/// blanks and tabs: Base64 body text as an encoder writes it, which a cut
/// leaves as it was. Any other byte means the groups of the text say
/// nothing about whether its end is missing.
bool HoldsOnlyBase64Text(std::string_view text);

/// Decodes a whole Base64 text at once by the lenient rules of
/// Base64StreamDecoder (encoded words, small bodies).
std::string DecodeBase64Text(std::string_view encoded);

} // namespace pw::extract::decode
