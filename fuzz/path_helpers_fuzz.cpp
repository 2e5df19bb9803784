// Path helpers and output names over arbitrary text: no crash, and a
// sanitised name is always one harmless component that stays inside the
// output folder.
#include <cstdlib>
#include <string>

#include "common/path_helpers.h"
#include "extract/naming.h"
#include "extract/output_name.h"

using namespace pw;

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (auto style : {common::PathStyle::Posix, common::PathStyle::Windows}) {
    const char sep = common::Separator(style);
    const std::string normal = common::NormalizeFolderPath(text, style);
    Check(normal.size() <= text.size() + 1);
    Check(common::NormalizeFolderPath(normal, style).size() <= normal.size() + 1);
    const std::string name = common::FileNameFromPath(text, style);
    Check(name.find(sep) == std::string::npos);
    common::StripExtension(text);
    extract::GetExtension(text, true, style);
    extract::GetExtension(text, false, style);

    const std::string safe = extract::SanitizeFileName(text, style);
    Check(!safe.empty() && safe.size() <= extract::kMaxComponentBytes);
    Check(safe.find('/') == std::string::npos && safe.find('\\') == std::string::npos);
    Check(safe != "." && safe != "..");
    for (unsigned char c : safe) {
      Check(c >= 0x20 && c != 0x7f);
    }
    const std::string joined = extract::BuildOutputPath(std::string("out") + sep, text, style);
    Check(joined.rfind(std::string("out") + sep, 0) == 0);
    Check(common::FileNameFromPath(joined, style) == safe);
  }
  return 0;
}
