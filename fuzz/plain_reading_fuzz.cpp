// SPDX-License-Identifier: GPL-3.0-or-later
// A message read plainly (without GMime's object tree) must give exactly
// what GMime's reading of it gives: names, part numbers, types, flags,
// facts and every byte of every attachment.
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_host.h"
#include "support/message_description.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceErrorReports();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  extract::mime::MessageObject plain;
  plain.LoadFromText(text, "fuzz.eml");
  if (!plain.ReadPlainly()) {
    return 0;
  }
  extract::mime::MessageObject gmime(extract::mime::MessageObject::Reading::GMimeOnly);
  gmime.LoadFromText(text, "fuzz.eml");
  fuzz::Check(test::DescribeMessage(plain) == test::DescribeMessage(gmime), __LINE__);
  return 0;
}
