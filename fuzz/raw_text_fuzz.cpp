// SPDX-License-Identifier: GPL-3.0-or-later
// The raw-text scan over a message held in memory: no crash, and every file
// it writes is a plain file directly inside the output folder.
#include <string>

#include "extract/rawtext/raw_text_parser.h"
#include "fuzz/fuzz_host.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceErrorReports();
  static fuzz::FuzzHost host;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  extract::rawtext::ParseTextAttachText("/mail/fuzz.eml", text, host);
  host.CheckAndClearOutput("");
  return 0;
}
