#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::extract {

/// Decodes the Base64 body of a MIME part piece by piece, so that a body of
/// any size passes through a small buffer. Tolerant in the way mail needs:
/// line breaks and every other character outside the alphabet are skipped,
/// and "=" padding ends only the group it pads, so a body written in chunks
/// that each end in padding (some mailers do this) decodes completely. A
/// last group cut short without padding keeps the bytes its two or three
/// characters hold; a lone last character carries no byte and is dropped.
class Base64StreamDecoder {
public:
  /// Decodes `encoded` and appends the bytes to `out`. Never fails.
  void Decode(std::string_view encoded, std::string& out);

  /// Appends the bytes of an unfinished last group to `out` and makes the
  /// decoder ready for a new body.
  void Finish(std::string& out);

private:
  std::uint32_t m_bits = 0; ///< the sextets of the group being read
  int m_count = 0;          ///< how many sextets `m_bits` holds (0 to 3)
};

/// Decodes a whole Base64 text at once, by the rules of Base64StreamDecoder.
std::string DecodeBase64Text(std::string_view encoded);

} // namespace pw::extract
