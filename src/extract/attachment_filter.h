// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pw::extract {

/// A filter setting that does not parse. `token()` is the offending text as
/// written, so the caller can show it in its usage error.
class FilterError : public std::runtime_error {
public:
  FilterError(const std::string& description, std::string token)
      : std::runtime_error(description + ": " + token), m_token(std::move(token)) {}

  const std::string& token() const { return m_token; }

private:
  std::string m_token;
};

/// Whether `name` matches `glob`, where "*" stands for any run of
/// characters and "?" for one character (a character, not a byte, of
/// UTF-8 text). Letters match ignoring case: ASCII, Latin-1, Greek and
/// Cyrillic. Text that is not valid UTF-8 is read a byte a character.
bool MatchesGlob(std::string_view name, std::string_view glob);

/// A size in bytes: digits with an optional suffix K, M or G (either case;
/// 1024-based). Throws FilterError naming `text` when it is anything else
/// or does not fit 64 bits.
std::uint64_t ParseByteSize(std::string_view text);

/// Which attachments a run saves, by decoded name and size.
struct AttachmentFilter {
  /// When not empty, a name must match one of these.
  std::vector<std::string> only{};
  /// A name that matches one of these is left out.
  std::vector<std::string> exclude{};
  std::optional<std::uint64_t> minSize{};
  std::optional<std::uint64_t> maxSize{};

  /// Why an attachment of that decoded name is left out (naming the
  /// option, and the pattern of an exclusion); empty when it is not.
  std::string NameRefusal(std::string_view name) const;
  /// Why an attachment of that size is left out; empty when it is not.
  /// The size limits include their bounds.
  std::string SizeRefusal(std::uint64_t size) const;
};

} // namespace pw::extract
