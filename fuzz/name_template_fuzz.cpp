// SPDX-License-Identifier: GPL-3.0-or-later
// Name and folder templates over arbitrary text and arbitrary token
// values: a template that parses always expands to one valid file-name
// component and to folder levels that each are one, so no template and no
// message can name a file outside the output folder.
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "extract/output/name_template.h"
#include "extract/output/output_name.h"
#include "fuzz/fuzz_check.h"

using namespace pw;
using pw::fuzz::Check;

namespace {

void CheckComponent(const std::string& name) {
  Check(!name.empty() && name.size() <= extract::output::kMaxComponentBytes, __LINE__);
  Check(name != "." && name != "..", __LINE__);
  Check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos, __LINE__);
  Check(common::DecodeUtf8(name).has_value(), __LINE__);
}

/// The input cut at NUL bytes: template, then the token values.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (fields.size() < 6) {
    const auto end = text.find('\0');
    fields.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  fields.resize(6);
  return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> fields = Fields(std::string_view(reinterpret_cast<const char*>(data), size));
  extract::output::TemplateValues values;
  values.message = fields[1];
  values.name = fields[2];
  values.from = fields[3];
  values.fromName = fields[4];
  values.subject = fields[5];
  values.ordinal = size % 3 == 0 ? std::nullopt : std::optional<long long>(static_cast<long long>(size));
  values.date =
      common::MessageDate{std::chrono::sys_seconds(std::chrono::seconds(static_cast<long long>(size) * 86'399)),
                          std::chrono::minutes(static_cast<int>(size % 1'441) - 720)};
  try {
    const auto name = extract::output::NameTemplate::ParseName(fields[0]);
    CheckComponent(extract::output::ExpandFileName(name, values).name);
  } catch (const extract::output::TemplateError&) {
  }
  try {
    const auto folder = extract::output::NameTemplate::ParseFolder(fields[0]);
    for (const std::string& level : extract::output::ExpandFolder(folder, values)) {
      CheckComponent(level);
    }
  } catch (const extract::output::TemplateError&) {
  }
  return 0;
}
