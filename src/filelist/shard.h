// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pw::filelist {

/// One part of a run split over several machines: shard `index` (1 to
/// `count`) of `count`.
struct Shard {
  std::uint64_t index = 1;
  std::uint64_t count = 1;
  friend bool operator==(const Shard&, const Shard&) = default;
};

/// The 64-bit FNV-1a hash of `bytes`: start from 14695981039346656037, and
/// for each byte xor it in and multiply by 1099511628211 (modulo 2^64). Its
/// values are fixed for ever, so machines and releases agree on the shards.
std::uint64_t Fnv1a64(std::string_view bytes);

/// True when `path`, its bytes exactly as given or as the walk built it,
/// falls in `shard`: Fnv1a64(path) modulo count equals index - 1.
bool IsInShard(std::string_view path, const Shard& shard);

/// "K/N" with decimal numbers and 1 <= K <= N; nothing for any other text.
std::optional<Shard> ParseShard(std::string_view text);

} // namespace pw::filelist
