// SPDX-License-Identifier: GPL-3.0-or-later
// The message object over a message file: parse, list attachments, build
// sanitised names and save everything into the output folder. No crash, and
// every file written is a plain file directly inside the output folder.
// Inputs of odd length run with the options that read the message's facts,
// its HTML references and its attached messages.
#include <fstream>
#include <string>

#include "extract/eml_extract.h"
#include "extract/saving_rules.h"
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
  static const extract::SavingRules rules([] {
    extract::ExtractOptions options;
    options.nameTemplate = "{date:%Y%m%d}_{from}_{from_name}_{subject}_{n}_{stem}.{ext}";
    options.skipInline = true;
    options.recurse = true;
    options.fileTimes = extract::FileTimes::Message;
    return options;
  }());
  common::SessionState state;
  if (size % 2 == 1) {
    state.rules = &rules;
  }
  extract::ExtractAttachmentFromEML(message, host, state);
  host.CheckAndClearOutput("fuzz.eml");
  return 0;
}
