// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pw::extract::decode {

/// Decodes a uuencoded part body ("begin 644 name" ... "end") piece by
/// piece. Lines before the "begin" line are skipped, and so is everything
/// after "end". Each body line gives the number of bytes its first character
/// announces; characters a line is short of (old encoders and mail relays
/// strip trailing blanks) count as zero, and blanks may stand for "`".
/// GMime 3.2.13's decoder gives up on such lines and loses the rest.
class UudecodeStreamDecoder {
public:
  /// Decodes `encoded` and appends the bytes to `out`. Never fails.
  void Decode(std::string_view encoded, std::string& out);

  /// Decodes a last line without a line break and resets the decoder.
  void Finish(std::string& out);

  /// True when a "begin" line was read and no "end" line after it (the
  /// unfinished last line counts): the text stops inside the body. Ask
  /// before Finish.
  bool Unfinished() const;

private:
  void DecodeLine(std::string_view line, std::string& out);

  enum class State { BeforeBegin, Body, Ended };
  State m_state = State::BeforeBegin;
  std::string m_line; ///< the unfinished line of the previous piece
};

} // namespace pw::extract::decode
