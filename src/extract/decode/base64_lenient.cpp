// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/base64_lenient.h"

#include <algorithm>

#include "extract/decode/base64_groups.h"

namespace pw::extract::decode {

namespace {

/// Copies the characters of [p, end) that the lenient decoder reads (the
/// alphabet and "=") to `out`, one byte at a time; returns the end of what
/// it wrote.
unsigned char* KeepReadBytes(const unsigned char* p, const unsigned char* end, unsigned char* out) {
  for (; p != end; ++p) {
    *out = *p;
    out += kBase64Values[*p] >= 0 || *p == '=' ? 1 : 0;
  }
  return out;
}

} // namespace

void Base64StreamDecoder::Decode(std::string_view chunk, std::string& out) {
  const std::size_t base = out.size();
  out.resize(base + DecodedRoom(chunk.size()));
  out.resize(base + DecodeInto(chunk, out.data() + base));
}

std::size_t Base64StreamDecoder::DecodeInto(std::string_view chunk, char* out) {
  // Room for every byte, plus what a block store writes past its end.
  auto* const start = reinterpret_cast<unsigned char*>(out);
  const unsigned char* const limit = start + DecodedRoom(chunk.size());
  const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
  const auto* const end = p + chunk.size();
#ifdef PW_AVX2_KERNELS
  if (HasAvx2()) {
    // Line breaks dropped first, piece by piece, so whole groups run
    // through the block decoder unbroken instead of stopping every line.
    constexpr std::size_t kPieceBytes = 4096;
    unsigned char kept[kPieceBytes + 8];
    unsigned char* o = start;
    while (p != end) {
      const auto* const pieceEnd = p + std::min<std::size_t>(kPieceBytes, static_cast<std::size_t>(end - p));
      unsigned char* const keptBlocks = KeepReadBytesAvx2(p, pieceEnd, kept);
      o = DecodeSpan(kept, KeepReadBytes(p, pieceEnd, keptBlocks), o, limit);
      p = pieceEnd;
    }
    return static_cast<std::size_t>(o - start);
  }
#endif
  return static_cast<std::size_t>(DecodeSpan(p, end, start, limit) - start);
}

std::size_t Base64StreamDecoder::DecodePackedInto(std::string_view packed, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
  auto* const start = reinterpret_cast<unsigned char*>(out);
  return static_cast<std::size_t>(DecodeSpan(p, p + packed.size(), start, start + DecodedRoom(packed.size())) - start);
}

unsigned char* Base64StreamDecoder::DecodeSpan(const unsigned char* p, const unsigned char* end, unsigned char* o,
                                               const unsigned char* limit) {
  while (p < end) {
    // Whole groups go the fast way; line breaks and other skipped bytes
    // take the byte-by-byte way below.
    if (m_pending == 0 && kBase64Values[*p] >= 0) {
      DecodeWholeGroups(p, end, o, limit);
      if (p == end) {
        break;
      }
    }
    const unsigned char c = *p++;
    if (c == '=') {
      o += TakePartial(o);
      continue;
    }
    const int v = kBase64Values[c];
    if (v < 0) {
      continue;
    }
    m_bits = (m_bits << 6) | static_cast<std::uint32_t>(v);
    if (++m_pending == 4) {
      o[0] = static_cast<unsigned char>(m_bits >> 16);
      o[1] = static_cast<unsigned char>(m_bits >> 8);
      o[2] = static_cast<unsigned char>(m_bits);
      o += 3;
      m_bits = 0;
      m_pending = 0;
    }
  }
  return o;
}

void Base64StreamDecoder::Finish(std::string& out) {
  unsigned char tail[2];
  const std::size_t count = TakePartial(tail);
  out.append(reinterpret_cast<const char*>(tail), count);
}

std::size_t Base64StreamDecoder::TakePartial(unsigned char* out) {
  std::size_t count = 0;
  if (m_pending == 2) {
    out[count++] = static_cast<unsigned char>(m_bits >> 4);
  } else if (m_pending == 3) {
    out[count++] = static_cast<unsigned char>(m_bits >> 10);
    out[count++] = static_cast<unsigned char>(m_bits >> 2);
  }
  m_bits = 0;
  m_pending = 0;
  return count;
}

std::size_t KeepBase64Characters(std::string_view text, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  auto* const start = reinterpret_cast<unsigned char*>(out);
  unsigned char* o = start;
#ifdef PW_AVX2_KERNELS
  if (HasAvx2()) {
    o = KeepReadBytesAvx2(p, end, o);
  }
#endif
  return static_cast<std::size_t>(KeepReadBytes(p, end, o) - start);
}

bool HoldsOnlyBase64Text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return kBase64Values[u] >= 0 || u == '=' || u == '\r' || u == '\n' || u == ' ' || u == '\t';
  });
}

std::string DecodeBase64Text(std::string_view encoded) {
  Base64StreamDecoder decoder;
  std::string out;
  decoder.Decode(encoded, out);
  decoder.Finish(out);
  return out;
}

} // namespace pw::extract::decode
