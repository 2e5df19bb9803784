// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace pw::extract::rawtext {

/// "Not found" for the searches below.
inline constexpr std::size_t kNotFound = std::string_view::npos;

/// Position of the first occurrence of `marker` that begins at or after
/// `from`, comparing ASCII letters without regard to case (other bytes
/// exactly); kNotFound when there is none or `from` lies past the end.
/// `marker` must be written in lower case.
std::size_t FindNoCase(std::string_view text, std::string_view marker, std::size_t from);

/// Position of the last occurrence of `marker` in `text`, compared as by
/// FindNoCase; kNotFound when there is none.
std::size_t FindLastNoCase(std::string_view text, std::string_view marker);

/// Repeated FindNoCase of one marker over one text that remembers its last
/// answer: a search from anywhere between the last start and the occurrence
/// it found gives that occurrence again without reading the text. A scan
/// whose search starts only move forward so reads every character once,
/// however many times it asks. Holds views: `text` and `marker` must outlive
/// it.
class MarkerFinder {
public:
  MarkerFinder(std::string_view text, std::string_view marker) : m_text(text), m_marker(marker) {}

  /// FindNoCase(text, marker, from).
  std::size_t From(std::size_t from);

private:
  std::string_view m_text;
  std::string_view m_marker;
  std::size_t m_lastFrom = kNotFound; ///< kNotFound until the first search
  std::size_t m_lastFound = kNotFound;
};

} // namespace pw::extract::rawtext
