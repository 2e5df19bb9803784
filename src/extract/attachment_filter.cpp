// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/attachment_filter.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/utf8.h"

namespace pw::extract {

namespace {

/// Lower case for the letters of the scripts most file names are written
/// in; every other character stays as it is.
char32_t FoldCase(char32_t c) {
  // In these ranges capitals sit 0x20 below their small letters. U+00D7 and U+03A2 are skipped,
  // since adding 0x20 to them gives no matching small letter.
  if ((c >= U'A' && c <= U'Z') || (c >= U'\u00C0' && c <= U'\u00DE' && c != U'\u00D7') ||
      (c >= U'\u0391' && c <= U'\u03A9' && c != U'\u03A2') || (c >= U'\u0410' && c <= U'\u042F')) {
    return c + 0x20;
  }
  // Cyrillic U+0400 to U+040F lie 0x50 below their small forms: U+0401 becomes U+0451.
  if (c >= U'\u0400' && c <= U'\u040F') {
    return c + 0x50;
  }
  return c;
}

std::u32string FoldedCharacters(std::string_view text) {
  std::u32string characters;
  if (auto decoded = common::DecodeUtf8(text)) {
    characters = std::move(*decoded);
  } else {
    characters.resize(text.size());
    std::transform(text.begin(), text.end(), characters.begin(),
                   [](char c) { return static_cast<char32_t>(static_cast<unsigned char>(c)); });
  }
  std::transform(characters.begin(), characters.end(), characters.begin(), FoldCase);
  return characters;
}

} // namespace

bool MatchesGlob(std::string_view nameText, std::string_view globText) {
  const std::u32string name = FoldedCharacters(nameText);
  const std::u32string glob = FoldedCharacters(globText);
  // Iterative matching, back-tracking only to the last "*": linear enough
  // for any name a message can hold.
  std::size_t n = 0;
  std::size_t g = 0;
  // starG stays npos until a "*" is seen. starN is the name position up to which that star
  // currently stands.
  std::size_t starG = std::u32string::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (g < glob.size() && glob[g] == U'*') {
      starG = g++;
      starN = n;
    } else if (g < glob.size() && (glob[g] == U'?' || glob[g] == name[n])) {
      ++g;
      ++n;
    } else if (starG != std::u32string::npos) {
      g = starG + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest, so "abc" matches "abc*".
  while (g < glob.size() && glob[g] == U'*') {
    ++g;
  }
  return g == glob.size();
}

std::uint64_t ParseByteSize(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    throw FilterError("The size does not fit 64 bits", std::string(text));
  }
  // Text that does not begin with a digit leaves no number to read.
  if (error != std::errc() || end == text.data()) {
    throw FilterError("Not a size (digits with an optional K, M or G)", std::string(text));
  }
  const std::string_view suffix(end, text.data() + text.size() - end);
  int shift = 0;
  if (suffix == "K" || suffix == "k") {
    shift = 10;
  } else if (suffix == "M" || suffix == "m") {
    shift = 20;
  } else if (suffix == "G" || suffix == "g") {
    shift = 30;
  } else if (!suffix.empty()) {
    throw FilterError("Not a size (digits with an optional K, M or G)", std::string(text));
  }
  // The value is checked before it is shifted. "64K" gives 64 << 10 = 65536, while with G any
  // value above 2^34 - 1 is refused.
  if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) {
    throw FilterError("The size does not fit 64 bits", std::string(text));
  }
  return value << shift;
}

std::string AttachmentFilter::NameRefusal(std::string_view name) const {
  const auto matches = [name](const std::string& glob) { return MatchesGlob(name, glob); };
  // --only is checked before --exclude: a name must match some --only pattern and then no
  // --exclude pattern. The first matching exclusion is the one named.
  if (!only.empty() && std::none_of(only.begin(), only.end(), matches)) {
    return "left out by --only: the name matches none of its patterns";
  }
  if (const auto glob = std::find_if(exclude.begin(), exclude.end(), matches); glob != exclude.end()) {
    return "left out by --exclude " + *glob;
  }
  return {};
}

std::string AttachmentFilter::SizeRefusal(std::uint64_t size) const {
  const std::string bytes = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  // Both bounds are inclusive: with minSize 10, a size of 10 passes and 9 is refused.
  if (minSize && size < *minSize) {
    return "left out by --min-size: " + bytes;
  }
  if (maxSize && size > *maxSize) {
    return "left out by --max-size: " + bytes;
  }
  return {};
}

} // namespace pw::extract
