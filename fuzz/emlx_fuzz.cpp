// SPDX-License-Identifier: GPL-3.0-or-later
// The .emlx count line: a range inside the file or a reason, never more, and
// the same answer as a plain reading of the rule.
#include <string>
#include <string_view>

#include "common/error.h"
#include "extract/mailbox/emlx.h"
#include "extract/mailbox/mail_kind.h"
#include "fuzz/fuzz_check.h"

using namespace pw::extract::mailbox;
using pw::fuzz::Check;

namespace {

/// The count and the message's offset, or nothing where the rule refuses.
std::optional<EmlxRange> Reference(std::string_view file, std::uint64_t fileSize) {
  const std::string_view line = file.substr(0, kMaxEmlxCountLine);
  const std::size_t lineEnd = line.find('\n');
  if (lineEnd == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view digits = line.substr(0, lineEnd);
  if (digits.ends_with('\r')) {
    digits.remove_suffix(1);
  }
  const auto first = digits.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  digits = digits.substr(first, digits.find_last_not_of(" \t") - first + 1);
  // A plain overflow check of its own: the reference must not share the
  // reader's arithmetic.
  std::uint64_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (count > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    count = count * 10 + digit;
  }
  const std::uint64_t offset = lineEnd + 1;
  if (offset > fileSize || count > fileSize - offset) {
    return std::nullopt;
  }
  return EmlxRange{offset, count};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (const std::uint64_t fileSize : {static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(size) / 2}) {
    std::optional<EmlxRange> got;
    try {
      got = LocateEmlxMessage(file, fileSize);
    } catch (const pw::common::Error& error) {
      Check(std::string_view(error.what()).size() > 0, __LINE__);
    }
    Check(got == Reference(file, fileSize), __LINE__);
    if (got) {
      Check(got->offset <= kMaxEmlxCountLine && got->offset + got->length <= fileSize, __LINE__);
      Check(file[got->offset - 1] == '\n', __LINE__);
    }
  }
  if (DetectMailKindOfBytes(file) == MailKind::Emlx) {
    Check(ParseEmlxCountLine(file).has_value(), __LINE__);
  }
  return 0;
}
