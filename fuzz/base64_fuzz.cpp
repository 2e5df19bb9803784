// SPDX-License-Identifier: GPL-3.0-or-later
// The strict decoder against a plain group-by-group reading of the same
// rules (so the fast path can never drift from them), the lenient
// streaming decoder against itself fed in arbitrary chunks, and the scalar
// loops against the AVX2 kernels.
#include <optional>
#include <string>

#include "common/error_report.h"
#include "fuzz/fuzz_check.h"
#include "extract/decode/base64_lenient.h"
#include "extract/decode/base64_strict.h"
#include "extract/decode/cpu_features.h"

using namespace pw;
using pw::fuzz::Check;

namespace {

std::string ReplaceAll(const std::string& text, const std::string& what) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const auto hit = text.find(what, pos);
    if (hit == std::string::npos) {
      return out + text.substr(pos);
    }
    out += text.substr(pos, hit - pos);
    pos = hit + what.size();
  }
}

/// The decoding rules, one group at a time. Nothing when rejected.
std::optional<std::string> Reference(const std::string& input) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string text = ReplaceAll(ReplaceAll(ReplaceAll(input, "\r\n"), "\t"), " ");
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int count = 3;
    unsigned value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      unsigned v = 0;
      if (text[i + j] == '=') {
        --count;
      } else {
        const auto pos = kAlphabet.find(text[i + j]);
        if (pos == std::string::npos) {
          return std::nullopt;
        }
        v = static_cast<unsigned>(pos);
      }
      value = value * 64 + v;
    }
    const char bytes[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
    if (count >= 0) {
      out.append(bytes, static_cast<std::size_t>(count));
    }
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static common::ScopedErrorReporter silence([](const common::FailureReport&) {});
  const std::string input(reinterpret_cast<const char*>(data), size);

  const auto expected = Reference(input);
  const auto got = extract::decode::TryBase64Decode(input);
  Check(got.has_value() == expected.has_value(), __LINE__);
  if (got) {
    Check(*got == *expected, __LINE__);
  }
  Check(extract::decode::Base64Decode(input) == expected.value_or(std::string()), __LINE__);

  // The streaming decoder gives the same bytes however the body is split.
  std::string whole, pieces;
  extract::decode::Base64StreamDecoder one, many;
  one.Decode(input, whole);
  one.Finish(whole);
  std::size_t step = size == 0 ? 1 : (data[0] % 7) + 1;
  for (std::size_t pos = 0; pos < size; pos += step) {
    many.Decode(std::string_view(input).substr(pos, step), pieces);
  }
  many.Finish(pieces);
  Check(whole == pieces, __LINE__);
  Check(whole.size() <= size, __LINE__);

  // Packed first (as large messages are), the same bytes again.
  std::string packed(size + 8, '\0');
  packed.resize(extract::decode::KeepBase64Characters(input, packed.data()));
  extract::decode::Base64StreamDecoder fromPacked;
  std::string decoded(extract::decode::Base64StreamDecoder::DecodedRoom(packed.size()), '\0');
  decoded.resize(fromPacked.DecodePackedInto(packed, decoded.data()));
  fromPacked.Finish(decoded);
  Check(decoded == whole, __LINE__);

  // The scalar loops, as on a processor without AVX2: the same again.
  const extract::decode::ScopedAvx2Off scalar;
  Check(extract::decode::TryBase64Decode(input) == got, __LINE__);
  Check(extract::decode::DecodeBase64Text(input) == whole, __LINE__);
  std::string packedByScalar(size + 8, '\0');
  packedByScalar.resize(extract::decode::KeepBase64Characters(input, packedByScalar.data()));
  Check(packedByScalar == packed, __LINE__);
  return 0;
}
