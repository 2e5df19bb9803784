// SPDX-License-Identifier: GPL-3.0-or-later
// The TNEF reader on any bytes: it either throws TnefError or gives
// attachments whose bytes lie inside the input and whose names are UTF-8,
// with memory bounded by the input. Each input is read twice: as it is, and
// with every attribute's checksum made right, so mutations get past the
// checksums into the property lists.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "extract/tnef/tnef_reader.h"
#include "fuzz/fuzz_check.h"

using namespace pw;
using pw::fuzz::Check;

namespace {

/// `bytes` with the checksum of each attribute that fits set to its sum.
std::string WithChecksumsRight(std::string bytes) {
  std::size_t pos = 6;
  while (bytes.size() >= pos + 11) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) {
      length = (length << 8) | static_cast<unsigned char>(bytes[pos + 5 + i]);
    }
    if (length > bytes.size() - pos - 11) {
      break;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
      sum += static_cast<unsigned char>(bytes[pos + 9 + i]);
    }
    bytes[pos + 9 + length] = static_cast<char>(sum & 0xFF);
    bytes[pos + 10 + length] = static_cast<char>((sum >> 8) & 0xFF);
    pos += 11 + length;
  }
  return bytes;
}

bool Inside(std::string_view piece, std::string_view whole) {
  return piece.data() >= whole.data() && piece.size() <= whole.size() &&
         piece.data() - whole.data() <= static_cast<std::ptrdiff_t>(whole.size() - piece.size());
}

void Read(std::string_view stream, int depth) {
  std::vector<extract::tnef::Attachment> attachments;
  try {
    attachments = extract::tnef::ReadTnef(stream);
  } catch (const extract::tnef::TnefError& e) {
    Check(e.offset() <= stream.size(), __LINE__);
    return;
  }
  // Every attribute takes at least 11 bytes; names come from bytes of their
  // own attachment (at most 4 bytes of UTF-8 each) plus ".tnef".
  Check(attachments.size() <= stream.size() / 11, __LINE__);
  std::size_t textBytes = 0;
  for (const auto& a : attachments) {
    Check(a.data.empty() || Inside(a.data, stream), __LINE__);
    Check(common::DecodeUtf8(a.name).has_value(), __LINE__);
    Check(common::DecodeUtf8(a.mimeTag).has_value(), __LINE__);
    textBytes += a.name.size() + a.mimeTag.size();
    if (a.embeddedMessage && depth < 3) {
      Read(a.data, depth + 1);
    }
  }
  Check(textBytes <= 4 * stream.size() + 5 * attachments.size(), __LINE__);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Read(input, 0);
  const std::string fixed = WithChecksumsRight(std::string(input));
  Read(fixed, 0);
  return 0;
}
