// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/charset.h"

#include <algorithm>
#include <cerrno>

#include "common/utf8.h"

namespace pw::extract::decode {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; ///< U+FFFD in UTF-8

} // namespace

std::optional<std::string> ConvertWithIconv(std::string_view bytes, const char* iconvCharset, bool lossy) {
  const IconvHandle cd("UTF-8", iconvCharset);
  if (!cd.valid()) {
    return std::nullopt;
  }
  std::string out;
  char buffer[1024];
  // iconv's interface takes a non-const input pointer but does not write through it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  for (;;) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = inLeft == 0 ? iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft)
                                           : iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) {
        return out;
      }
      continue;
    }
    if (errno == E2BIG) {
      continue;
    }
    // A byte the charset has no character for, or a sequence cut short.
    if (!lossy) {
      return std::nullopt;
    }
    out += kReplacement;
    ++in;
    --inLeft;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
}

std::string Raw8BitToUtf8(std::string_view bytes) {
  const std::size_t valid = common::ValidUtf8Length(bytes);
  if (valid == bytes.size()) {
    return std::string(bytes);
  }
  // UTF-8 whose last character was cut off (a name shortened by a mailer).
  const std::string_view rest = bytes.substr(valid);
  const auto lead = static_cast<unsigned char>(rest.front());
  const std::size_t need = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  const bool continuation =
      std::all_of(rest.begin() + 1, rest.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
  if (need > rest.size() && continuation) {
    return std::string(bytes.substr(0, valid)) + kReplacement;
  }
  if (auto text = ConvertWithIconv(bytes, "WINDOWS-1252", false)) {
    return *std::move(text);
  }
  return common::Latin1ToUtf8(bytes);
}

} // namespace pw::extract::decode
