#include "extract/base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>

#include "common/statement_trap.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PW_BASE64_AVX2 1
#endif

namespace pw::extract {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// Value of each byte in the alphabet, -1 for anything else ("=" included).
constexpr std::array<std::int8_t, 256> MakeValues() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}
constexpr auto kValues = MakeValues();

/// Marks a character outside the alphabet in the group tables below.
constexpr std::uint32_t kBadGroup = 0xFF000000u;

/// One table per place in a group: the character's value already moved to
/// where its bits land in the three output bytes, laid out as a
/// little-endian word (first byte lowest). OR-ing the four entries gives the
/// group's bytes, or a word with kBadGroup bits when any character is bad.
constexpr std::array<std::uint32_t, 256> MakeGroupTable(int place) {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    const int v = kValues[c];
    if (v < 0) {
      table[c] = kBadGroup;
      continue;
    }
    const auto u = static_cast<std::uint32_t>(v);
    switch (place) {
    case 0: table[c] = u << 2; break;
    case 1: table[c] = (u >> 4) | ((u & 0x0F) << 12); break;
    case 2: table[c] = ((u >> 2) << 8) | ((u & 0x03) << 22); break;
    default: table[c] = u << 16; break;
    }
  }
  return table;
}
constexpr auto kPlace0 = MakeGroupTable(0);
constexpr auto kPlace1 = MakeGroupTable(1);
constexpr auto kPlace2 = MakeGroupTable(2);
constexpr auto kPlace3 = MakeGroupTable(3);

inline std::uint32_t GroupWord(const unsigned char* g) {
  return kPlace0[g[0]] | kPlace1[g[1]] | kPlace2[g[2]] | kPlace3[g[3]];
}

/// Stores the three bytes of `word`; writes one byte more, so `out` needs
/// one byte of room past them.
inline void StoreGroup(unsigned char* out, std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, 4);
  } else {
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
    out[2] = static_cast<unsigned char>(word >> 16);
  }
}

/// Collects decoded bytes in a small block that stays in the first-level
/// cache and appends it to the result in large pieces: cheaper than growing
/// (and first zero-filling) the whole result up front.
class BlockSink {
public:
  static constexpr std::size_t kBlockBytes = 32 * 1024;

  explicit BlockSink(std::string& out) : m_out(out) {}
  ~BlockSink() = default;
  BlockSink(const BlockSink&) = delete;
  BlockSink& operator=(const BlockSink&) = delete;

  unsigned char* cursor() { return m_cursor; }
  /// Where a run of group stores must stop (one spare byte left behind).
  const unsigned char* limit() const { return m_block + kBlockBytes; }
  void Advance(unsigned char* cursor) { m_cursor = cursor; }
  void Flush() {
    m_out.append(reinterpret_cast<const char*>(m_block), static_cast<std::size_t>(m_cursor - m_block));
    m_cursor = m_block;
  }

private:
  std::string& m_out;
  unsigned char m_block[kBlockBytes + 8];
  unsigned char* m_cursor = m_block;
};

/// Copies the characters of [p, end) that the lenient decoder reads (the
/// alphabet and "=") to `out`, one byte at a time; returns the end of what
/// it wrote.
unsigned char* KeepReadBytes(const unsigned char* p, const unsigned char* end, unsigned char* out) {
  for (; p != end; ++p) {
    *out = *p;
    out += kValues[*p] >= 0 || *p == '=' ? 1 : 0;
  }
  return out;
}

#ifdef PW_BASE64_AVX2
/// The high nibble of each of 32 characters.
__attribute__((target("avx2"))) inline __m256i HighNibbles(__m256i chars) {
  return _mm256_and_si256(_mm256_srli_epi32(chars, 4), _mm256_set1_epi8(0x0F));
}

/// Non-zero bytes for the characters outside the alphabet ("=" included):
/// a character is outside when the table entries for its low and its high
/// nibble share a bit.
__attribute__((target("avx2"))) inline __m256i OutsideAlphabet(__m256i chars, __m256i high) {
  const __m256i lowTable = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i highTable = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                             0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i low = _mm256_and_si256(chars, _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high));
}

/// Decodes 32 characters at a time with AVX2 while they are all in the
/// alphabet, at least 32 remain before `stopAt` and `o` has room for a
/// 32-byte store (24 bytes are kept). A character's value is the character
/// plus an offset chosen by its high nibble ("/" shares its nibble with "+"
/// and gets its own offset).
__attribute__((target("avx2"))) void DecodeBlocksAvx2(const unsigned char*& p, const unsigned char* stopAt,
                                                       unsigned char*& o, const unsigned char* limit) {
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                           -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slash = _mm256_set1_epi8(0x2F);
  // Joins four 6-bit values into 24 bits per 32-bit lane, then picks the
  // three bytes of each lane, most significant first.
  const __m256i pairWeights = _mm256_set1_epi32(0x01400140);
  const __m256i quadWeights = _mm256_set1_epi32(0x00011000);
  const __m256i byteOrder = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                             10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i laneOrder = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  while (stopAt - p >= 32 && limit - o >= 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = HighNibbles(chars);
    const __m256i outside = OutsideAlphabet(chars, high);
    if (!_mm256_testz_si256(outside, outside)) {
      break; // a character outside the alphabet somewhere in these 32
    }
    const __m256i isSlash = _mm256_cmpeq_epi8(chars, slash);
    const __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(isSlash, high)));
    const __m256i pairs = _mm256_maddubs_epi16(values, pairWeights);
    const __m256i quads = _mm256_madd_epi16(pairs, quadWeights);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, byteOrder), laneOrder);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), bytes);
    p += 32;
    o += 24;
  }
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

/// For each 8-bit mask, the shuffle that packs the bytes whose bits are
/// set to the front, in order.
constexpr std::array<std::uint64_t, 256> MakePackShuffles() {
  std::array<std::uint64_t, 256> shuffles{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::uint64_t shuffle = ~std::uint64_t{0}; // 0xFF: a zero byte
    int at = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (mask & (1u << bit)) {
        shuffle &= ~(std::uint64_t{0xFF} << (8 * at));
        shuffle |= std::uint64_t(bit) << (8 * at);
        ++at;
      }
    }
    shuffles[mask] = shuffle;
  }
  return shuffles;
}
constexpr auto kPackShuffles = MakePackShuffles();

/// Copies the characters of [p, end) that the lenient decoder reads (the
/// alphabet and "=") to `out`, dropping line breaks and every other byte
/// it would skip, 32 at a time. `out` needs room for end - p bytes plus 8.
/// Returns the end of what it wrote.
__attribute__((target("avx2"))) unsigned char* KeepReadBytesAvx2(const unsigned char* p, const unsigned char* end,
                                                                 unsigned char* out) {
  const __m256i equals = _mm256_set1_epi8('=');
  for (; end - p >= 32; p += 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i outside = OutsideAlphabet(chars, HighNibbles(chars));
    const __m256i read =
        _mm256_or_si256(_mm256_cmpeq_epi8(outside, _mm256_setzero_si256()), _mm256_cmpeq_epi8(chars, equals));
    const auto keep = static_cast<std::uint32_t>(_mm256_movemask_epi8(read));
    if (keep == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
      out += 32;
      continue;
    }
    for (int eighth = 0; eighth < 4; ++eighth) {
      const unsigned mask = (keep >> (8 * eighth)) & 0xFF;
      std::uint64_t bytes;
      std::memcpy(&bytes, p + 8 * eighth, 8);
      const __m128i packed = _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)),
                                              _mm_cvtsi64_si128(static_cast<long long>(kPackShuffles[mask])));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
      out += std::popcount(mask);
    }
  }
  return KeepReadBytes(p, end, out);
}
#endif

/// Decodes whole groups of alphabet characters from `p` on, while at least
/// four characters remain before `stopAt` and `o` has room before `limit`
/// (group stores write one byte past their three). Stops at a group that is
/// not plain, leaving `p` on it and `o` after the bytes made.
void DecodeGroups(const unsigned char*& p, const unsigned char* stopAt, unsigned char*& o,
                  const unsigned char* limit) {
#ifdef PW_BASE64_AVX2
  if (kHasAvx2) {
    DecodeBlocksAvx2(p, stopAt, o, limit);
  }
#endif
  while (stopAt - p >= 8 && limit - o >= 6) {
    const std::uint32_t first = GroupWord(p);
    const std::uint32_t second = GroupWord(p + 4);
    if ((first | second) & kBadGroup) {
      break;
    }
    StoreGroup(o, first);
    StoreGroup(o + 3, second);
    o += 6;
    p += 8;
  }
  while (stopAt - p >= 4 && limit - o >= 3) {
    const std::uint32_t word = GroupWord(p);
    if (word & kBadGroup) {
      break;
    }
    StoreGroup(o, word);
    o += 3;
    p += 4;
  }
}

/// DecodeGroups into the sink's block.
void DecodePlainGroups(const unsigned char*& p, const unsigned char* stopAt, BlockSink& sink) {
  unsigned char* o = sink.cursor();
  DecodeGroups(p, stopAt, o, sink.limit());
  sink.Advance(o);
}

/// Decodes the clean front of `text` and appends its bytes to `out`: groups
/// of alphabet characters, broken only by CR LF pairs. Stops at the first
/// group that is not plain (padding, a bad character, an unfinished group)
/// or at a CR without its LF, and returns the position in `text` where the
/// group rules must take over (text.size() when all is done). Everything
/// before that position is alphabet characters and CR LF pairs, so dropping
/// line breaks from there on gives exactly the rest of the cleaned text.
std::size_t DecodeCleanFront(std::string_view text, std::string& out) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const auto* p = begin;
  BlockSink sink(out);
  unsigned char pending[4];
  int pendingCount = 0;
  const unsigned char* groupStart = begin; // first character of the unfinished group
  const auto stop = [&](const unsigned char* at) {
    sink.Flush();
    return static_cast<std::size_t>(at - begin);
  };

  while (p < end) {
    const auto* found = static_cast<const unsigned char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    const unsigned char* const lineEnd = found != nullptr ? found : end;

    // A group broken over the previous line break.
    while (pendingCount > 0 && pendingCount < 4 && p < lineEnd) {
      pending[pendingCount++] = *p++;
    }
    if (pendingCount == 4) {
      const std::uint32_t word = GroupWord(pending);
      if (word & kBadGroup) {
        return stop(groupStart);
      }
      if (sink.limit() - sink.cursor() < 3) {
        sink.Flush();
      }
      StoreGroup(sink.cursor(), word);
      sink.Advance(sink.cursor() + 3);
      pendingCount = 0;
    }

    if (pendingCount == 0) {
      for (;;) {
        DecodePlainGroups(p, lineEnd, sink);
        if (lineEnd - p < 4) {
          break;
        }
        if (sink.limit() - sink.cursor() >= 3) {
          return stop(p); // a group that is not plain
        }
        sink.Flush();
      }
      if (p < lineEnd) {
        groupStart = p;
        while (p < lineEnd) {
          pending[pendingCount++] = *p++;
        }
      }
    }

    if (lineEnd < end) {
      if (end - lineEnd < 2 || lineEnd[1] != '\n') {
        return stop(pendingCount > 0 ? groupStart : lineEnd);
      }
      p = lineEnd + 2;
    }
  }
  return stop(pendingCount > 0 ? groupStart : end);
}

/// The text without its CR LF pairs, then without tabs and blanks. Pairs
/// never overlap, so one left-to-right pass does all three removals.
std::string DropLineBreaksAndBlanks(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    } else if (c != '\t' && c != ' ') {
      cleaned += c;
    }
  }
  return cleaned;
}

/// The group rules, applied to the rest of the input from a group boundary
/// on. Appends to `out`; false after a rejection (already reported).
bool DecodeGroups(std::string_view rest, std::string& out, const common::StatementTrap& trap, int& line) {
  line = 100;
  const std::string cleaned = DropLineBreaksAndBlanks(rest);
  line = 108;
  if (cleaned.size() % 4 != 0) {
    trap.Report(110, "Bad Base64 string.");
    return false;
  }
  line = 142;
  for (std::size_t i = 0; i < cleaned.size(); i += 4) {
    int count = 3;
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const auto c = static_cast<unsigned char>(cleaned[i + j]);
      int v = 0;
      if (c == '=') {
        --count;
      } else {
        v = kValues[c];
        if (v < 0) {
          trap.Report(132, "Bad character In Base64 string.");
          return false;
        }
      }
      value = value * 64 + static_cast<std::uint32_t>(v);
    }
    if (count < 0) {
      trap.Report(142, "Invalid argument: the Base64 group \"====\" holds no byte; it is skipped.");
      continue;
    }
    const char bytes[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, static_cast<std::size_t>(count));
  }
  return true;
}

} // namespace

std::optional<std::string> TryBase64Decode(std::string_view text) {
  const common::StatementTrap trap(kBase64DecodeLocation);
  int line = 100;
  try {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t resume = DecodeCleanFront(text, out);
    if (resume < text.size() && !DecodeGroups(text.substr(resume), out, trap, line)) {
      return std::nullopt;
    }
    return out;
  } catch (const std::exception& e) {
    // Out of memory: a partial result would be a corrupt file, so nothing.
    trap.Report(line, e.what());
    return std::nullopt;
  }
}

std::string Base64Decode(std::string_view text) {
  std::optional<std::string> decoded = TryBase64Decode(text);
  return decoded ? std::move(*decoded) : std::string();
}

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
#ifdef PW_BASE64_AVX2
  if (kHasAvx2) {
    // Line breaks dropped first, piece by piece, so whole groups run
    // through the block decoder unbroken instead of stopping every line.
    constexpr std::size_t kPieceBytes = 4096;
    unsigned char kept[kPieceBytes + 8];
    unsigned char* o = start;
    while (p != end) {
      const auto* const pieceEnd = p + std::min<std::size_t>(kPieceBytes, static_cast<std::size_t>(end - p));
      o = DecodeSpan(kept, KeepReadBytesAvx2(p, pieceEnd, kept), o, limit);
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
    if (m_pending == 0 && kValues[*p] >= 0) {
      DecodeGroups(p, end, o, limit);
      if (p == end) {
        break;
      }
    }
    const unsigned char c = *p++;
    if (c == '=') {
      o += TakePartial(o);
      continue;
    }
    const int v = kValues[c];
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
#ifdef PW_BASE64_AVX2
  if (kHasAvx2) {
    return static_cast<std::size_t>(KeepReadBytesAvx2(p, end, start) - start);
  }
#endif
  return static_cast<std::size_t>(KeepReadBytes(p, end, start) - start);
}

bool HoldsOnlyBase64Text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return kValues[u] >= 0 || u == '=' || u == '\r' || u == '\n' || u == ' ' || u == '\t';
  });
}

std::string DecodeBase64Text(std::string_view encoded) {
  Base64StreamDecoder decoder;
  std::string out;
  decoder.Decode(encoded, out);
  decoder.Finish(out);
  return out;
}

} // namespace pw::extract
