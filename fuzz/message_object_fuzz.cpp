// The message object over a message file: parse, list attachments, build
// sanitised names and save everything into the output folder. No crash, and
// every file written is a plain file directly inside the output folder.
#include <fstream>
#include <string>

#include "extract/eml_extract.h"
#include "fuzz/fuzz_host.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceErrorReports();
  static fuzz::FuzzHost host;
  const std::string message = (host.sandbox() / "fuzz.eml").string();
  {
    std::ofstream out(message, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  common::SessionState state;
  extract::ExtractAttachmentFromEML(message, host, state);
  host.CheckAndClearOutput("fuzz.eml");
  return 0;
}
