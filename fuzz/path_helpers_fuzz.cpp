// Path helpers and output names over arbitrary text: no crash, and a
// sanitised name is always one harmless component that stays inside the
// output folder.
#include <string>

#include "common/path_helpers.h"
#include "fuzz/fuzz_check.h"
#include "extract/naming.h"
#include "extract/output_name.h"

using namespace pw;
using pw::fuzz::Check;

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
    extract::GetExtension(text, true, style);
    extract::GetExtension(text, false, style);

    const std::string safe = extract::SanitizeFileName(text, style);
    Check(!safe.empty() && safe.size() <= extract::kMaxComponentBytes, __LINE__);
    Check(safe.find('/') == std::string::npos && safe.find('\\') == std::string::npos, __LINE__);
    Check(safe != "." && safe != "..", __LINE__);
    for (unsigned char c : safe) {
      Check(c >= 0x20 && c != 0x7f, __LINE__);
    }
    const std::string joined = extract::BuildOutputPath(std::string("out") + sep, text, style);
    Check(joined.rfind(std::string("out") + sep, 0) == 0, __LINE__);
    Check(common::FileNameFromPath(joined, style) == safe, __LINE__);
  }
  return 0;
}
