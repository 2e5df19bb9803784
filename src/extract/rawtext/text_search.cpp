// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/rawtext/text_search.h"

#include <algorithm>
#include <cstring>

namespace pw::extract::rawtext {

namespace {

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesAt(std::string_view text, std::string_view marker, std::size_t at) {
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (Lower(text[at + i]) != marker[i]) {
      return false;
    }
  }
  return true;
}

/// Next position at or after `at` (up to `end`) holding `c`, or `end`.
const char* Next(const char* at, const char* end, char c) {
  const void* hit = std::memchr(at, c, static_cast<std::size_t>(end - at));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

} // namespace

std::size_t FindNoCase(std::string_view text, std::string_view marker, std::size_t from) {
  if (from > text.size() || marker.size() > text.size() - from) {
    return kNotFound;
  }
  if (marker.empty()) {
    return from;
  }
  // Candidates are the places of the first byte, in either case, found with
  // memchr; the two cursors only move forward.
  const char first = marker[0];
  const bool hasCase = first >= 'a' && first <= 'z';
  const char* const end = text.data() + (text.size() - marker.size() + 1);
  const char* lower = Next(text.data() + from, end, first);
  const char* upper = hasCase ? Next(text.data() + from, end, static_cast<char>(first - 'a' + 'A')) : end;
  for (;;) {
    const char* candidate = std::min(lower, upper);
    if (candidate == end) {
      return kNotFound;
    }
    const auto at = static_cast<std::size_t>(candidate - text.data());
    if (MatchesAt(text, marker, at)) {
      return at;
    }
    if (candidate == lower) {
      lower = Next(lower + 1, end, first);
    } else {
      upper = Next(upper + 1, end, static_cast<char>(first - 'a' + 'A'));
    }
  }
}

std::size_t FindLastNoCase(std::string_view text, std::string_view marker) {
  if (marker.size() > text.size()) {
    return kNotFound;
  }
  if (marker.empty()) {
    return text.size();
  }
  const char first = marker[0];
  std::size_t limit = text.size() - marker.size() + 1; // candidates lie before it
  if (first < 'a' || first > 'z') {
    // A first byte without case: memrchr finds the candidates.
    while (limit > 0) {
      const void* hit = ::memrchr(text.data(), first, limit);
      if (hit == nullptr) {
        return kNotFound;
      }
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      if (MatchesAt(text, marker, at)) {
        return at;
      }
      limit = at;
    }
    return kNotFound;
  }
  for (std::size_t at = limit; at-- > 0;) {
    if (MatchesAt(text, marker, at)) {
      return at;
    }
  }
  return kNotFound;
}

std::size_t MarkerFinder::From(std::size_t from) {
  if (m_lastFrom != kNotFound && from >= m_lastFrom && from <= m_lastFound) {
    return m_lastFound; // kNotFound included: nothing from m_lastFrom on
  }
  m_lastFrom = from;
  m_lastFound = FindNoCase(m_text, m_marker, from);
  return m_lastFound;
}

} // namespace pw::extract::rawtext
