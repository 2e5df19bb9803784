/*
 * Decodes Base64 through a 256-entry table that maps each byte to its sextet, to kPad or to kSkip.
 * Decode sends whole groups of four through a fast path and otherwise reads one character at a
 * time, carrying an unfinished group in m_bits and m_count across calls. Finish then flushes that
 * group, and DecodeBase64Text runs Decode and Finish once.
 */
#include "extract/base64_stream_decoder.h"

#include <array>

namespace pw::extract {

namespace {

constexpr unsigned char kPad = 0x40;  ///< "="
constexpr unsigned char kSkip = 0xFF; ///< line breaks and anything else

constexpr std::array<unsigned char, 256> MakeTable() {
  std::array<unsigned char, 256> table{};
  for (auto& entry : table) {
    entry = kSkip;
  }
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
  table['='] = kPad;
  return table;
}

constexpr std::array<unsigned char, 256> kTable = MakeTable();

/// Writes the bytes that `count` sextets in `bits` hold (2 -> 1, 3 -> 2).
char* EmitPartial(std::uint32_t bits, int count, char* out) {
  // With count 2, bits holds 12 bits, and bits >> 4 keeps the top 8 as one byte. With count 3,
  // bits holds 18 bits: >> 10 gives the first byte, and >> 2 truncated to char gives the second.
  if (count == 2) {
    *out++ = static_cast<char>(bits >> 4);
  } else if (count == 3) {
    *out++ = static_cast<char>(bits >> 10);
    *out++ = static_cast<char>(bits >> 2);
  }
  return out;
}

} // namespace

void Base64StreamDecoder::Decode(std::string_view encoded, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + (encoded.size() / 4 + 1) * 3);
  char* o = out.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(encoded.data());
  const auto* const end = p + encoded.size();
  while (p < end) {
    // The fast path runs only at a group boundary, so no carried sextets are lost.
    if (m_count == 0) {
      // Whole groups of four alphabet characters, the bulk of every line.
      while (end - p >= 4) {
        const unsigned a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        // kPad (0x40) and kSkip (0xFF) both have a bit of 0xC0 set, so a group holding either
        // falls through to the slow path below.
        if (((a | b | c | d) & 0xC0) != 0) {
          break;
        }
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>(v >> 8);
        o[2] = static_cast<char>(v);
        o += 3;
        p += 4;
      }
      if (p == end) {
        break;
      }
    }
    // kSkip bytes match neither branch, so they are consumed and ignored.
    const unsigned char t = kTable[*p++];
    if (t < 64) {
      m_bits = (m_bits << 6) | t;
      if (++m_count == 4) {
        o[0] = static_cast<char>(m_bits >> 16);
        o[1] = static_cast<char>(m_bits >> 8);
        o[2] = static_cast<char>(m_bits);
        o += 3;
        m_bits = 0;
        m_count = 0;
      }
    } else if (t == kPad) {
      // Padding ends this group only; decoding goes on after it.
      o = EmitPartial(m_bits, m_count, o);
      m_bits = 0;
      m_count = 0;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void Base64StreamDecoder::Finish(std::string& out) {
  char tail[2];
  // A lone sextet (m_count 1) writes nothing, so it is dropped.
  const char* end = EmitPartial(m_bits, m_count, tail);
  out.append(tail, static_cast<std::size_t>(end - tail));
  m_bits = 0;
  m_count = 0;
}

std::string DecodeBase64Text(std::string_view encoded) {
  Base64StreamDecoder decoder;
  std::string out;
  decoder.Decode(encoded, out);
  decoder.Finish(out);
  return out;
}

} // namespace pw::extract
