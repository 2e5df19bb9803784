/*
 * Case-insensitive ASCII substring searches. FindNoCase scans forward and FindLastNoCase scans
 * backward. Both test candidates with MatchesAt, which lowercases only the text, so a match needs
 * the marker in lower case. MarkerFinder reuses one FindNoCase answer while later starts cannot
 * change it.
 */
#include "extract/text_search.h"

#include <cstring>

namespace pw::extract {

namespace {

// Only A to Z are folded; bytes above 0x7F and all other characters compare exactly.
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller guarantees that at + marker.size() is within text, so no bound is checked here.
bool MatchesAt(std::string_view text, std::string_view marker, std::size_t at) {
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (Lower(text[at + i]) != marker[i]) {
      return false;
    }
  }
  return true;
}

} // namespace

std::size_t FindNoCase(std::string_view text, std::string_view marker, std::size_t from) {
  // Written as a subtraction so that from + marker.size() cannot overflow; text of 10, from 8,
  // marker of 3 gives 3 > 2 and kNotFound.
  if (from > text.size() || marker.size() > text.size() - from) {
    return kNotFound;
  }
  if (marker.empty()) {
    return from;
  }
  const std::size_t last = text.size() - marker.size();
  const char first = marker[0];
  const bool caseless = first >= 'a' && first <= 'z';
  for (std::size_t at = from; at <= last;) {
    if (!caseless) {
      // The first byte has no case: let memchr find the candidates.
      const void* hit = std::memchr(text.data() + at, first, last - at + 1);
      if (hit == nullptr) {
        return kNotFound;
      }
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    } else if (Lower(text[at]) != first) {
      ++at;
      continue;
    }
    if (MatchesAt(text, marker, at)) {
      return at;
    }
    ++at;
  }
  return kNotFound;
}

std::size_t FindLastNoCase(std::string_view text, std::string_view marker) {
  if (marker.size() > text.size()) {
    return kNotFound;
  }
  // Starts one past the last start that fits and decrements before use, so start 0 is tried and
  // the unsigned loop cannot wrap; an empty marker gives text.size().
  for (std::size_t at = text.size() - marker.size() + 1; at-- > 0;) {
    if (MatchesAt(text, marker, at)) {
      return at;
    }
  }
  return kNotFound;
}

std::size_t MarkerFinder::From(std::size_t from) {
  // No occurrence can begin between m_lastFrom and m_lastFound, so any start in that range has the
  // same first occurrence.
  if (m_lastFrom != kNotFound && from >= m_lastFrom && from <= m_lastFound) {
    return m_lastFound; // kNotFound included: nothing from m_lastFrom on
  }
  m_lastFrom = from;
  m_lastFound = FindNoCase(m_text, m_marker, from);
  return m_lastFound;
}

} // namespace pw::extract
