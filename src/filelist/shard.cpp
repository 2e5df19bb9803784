// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/shard.h"

#include <charconv>

namespace pw::filelist {

namespace {

// The 64-bit FNV-1a offset basis and prime named in shard.h; any other value would move paths to
// other shards, and machines would disagree on who takes which file.
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

/// A decimal number of digits only (no sign, no blanks).
std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars takes no sign or blanks for an unsigned type, so "+3", " 3" and "3x" (stopping
  // before the end) all give nothing, as does a value above 2^64-1 (result_out_of_range) or empty
  // text.
  if (text.empty() || error != std::errc() || at != end) {
    return std::nullopt;
  }
  return value;
}

} // namespace

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char byte : bytes) {
    // The cast keeps bytes above 127 as 128 to 255; a signed char would be sign-extended and xor
    // set the high bits of the hash.
    hash ^= static_cast<unsigned char>(byte);
    hash *= kFnvPrime;
  }
  return hash;
}

// The index counts from 1 and the remainder from 0: with count 3, a hash leaving remainder 2 falls
// in shard 3/3. ParseShard never yields count 0, since 1 <= index <= count.
bool IsInShard(std::string_view path, const Shard& shard) { return Fnv1a64(path) % shard.count == shard.index - 1; }

std::optional<Shard> ParseShard(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto index = ParseCount(text.substr(0, slash));
  // Everything after the first slash: "1/2/3" gives "2/3", which ParseCount refuses. "2/5" becomes
  // {2, 5}, while "0/5" and "6/5" are refused below.
  const auto count = ParseCount(text.substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count) {
    return std::nullopt;
  }
  return Shard{*index, *count};
}

} // namespace pw::filelist
