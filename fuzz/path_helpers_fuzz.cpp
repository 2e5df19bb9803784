// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers and output names over arbitrary text: no crash, and a
// sanitised name is always one harmless component that stays inside the
// output folder.
#include <optional>
#include <string>
#include <string_view>

#include "common/path_helpers.h"
#include "common/utf8.h"
#include "extract/output/output_name.h"
#include "fuzz/fuzz_check.h"

using namespace pw;
using pw::fuzz::Check;

namespace {

/// A name every file system an output folder may live on takes as it is
/// (device names are left to the check that sanitising changes nothing).
void CheckValidComponent(const std::string& name) {
  Check(!name.empty() && name.size() <= extract::output::kMaxComponentBytes, __LINE__);
  Check(name != "." && name != "..", __LINE__);
  Check(common::DecodeUtf8(name).has_value(), __LINE__);
  constexpr std::string_view kRefused = "/\\:*?\"<>|";
  for (unsigned char c : name) {
    Check(c >= 0x20 && c != 0x7f && kRefused.find(static_cast<char>(c)) == std::string_view::npos, __LINE__);
  }
  Check(name.back() != '.' && name.back() != ' ', __LINE__);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (auto style : {common::PathStyle::Posix, common::PathStyle::Windows}) {
    const char sep = common::Separator(style);
    const std::string normal = common::NormalizeFolderPath(text, style);
    Check(normal.size() <= text.size() + 1, __LINE__);
    Check(common::NormalizeFolderPath(normal, style).size() <= normal.size() + 1, __LINE__);
    const std::string name = common::FileNameFromPath(text, style);
    Check(name.find(sep) == std::string::npos, __LINE__);
    common::StripExtension(text);
    extract::output::GetExtension(text, true, style);
    extract::output::GetExtension(text, false, style);

    const std::string joined = extract::output::BuildOutputPath(std::string("out") + sep, text, style);
    Check(joined.rfind(std::string("out") + sep, 0) == 0, __LINE__);
    Check(common::FileNameFromPath(joined, style) == extract::output::SanitizeFileName(text), __LINE__);
  }

  const std::string safe = extract::output::SanitizeFileName(text);
  CheckValidComponent(safe);
  Check(extract::output::SanitizeFileName(safe) == safe, __LINE__);

  // The input split into a message name and an attachment name.
  const std::size_t first = size > 0 ? data[0] % (size + 1) : 0;
  const std::string stem = text.substr(0, first);
  const std::string own = text.substr(first);
  for (const std::optional<long long> ordinal :
       {std::optional<long long>(), std::optional<long long>(static_cast<long long>(size))}) {
    const std::string built = extract::output::BuildAttachmentFileName(stem, ordinal, own);
    CheckValidComponent(built);
    Check(extract::output::SanitizeFileName(built) == built, __LINE__);
    if (ordinal) {
      Check(built.find("_" + std::to_string(*ordinal) + "_") != std::string::npos, __LINE__);
    }
  }
  return 0;
}
