// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/header_date.h"

#include <memory>
#include <string>

#include "extract/mime/gmime_ptr.h"

namespace pw::extract::mime {

namespace {

struct DateTimeDeleter {
  void operator()(GDateTime* date) const { g_date_time_unref(date); }
};

} // namespace

std::optional<common::MessageDate> ParseMessageDate(std::string_view value) {
  InitGMime();
  // GMime reads a C string: a NUL inside the value would cut it short.
  if (value.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string text(value);
  const std::unique_ptr<GDateTime, DateTimeDeleter> date(g_mime_utils_header_decode_date(text.c_str()));
  if (!date) {
    return std::nullopt;
  }
  const std::chrono::microseconds offset(g_date_time_get_utc_offset(date.get()));
  return common::MessageDate{std::chrono::sys_seconds(std::chrono::seconds(g_date_time_to_unix(date.get()))),
                             std::chrono::duration_cast<std::chrono::minutes>(offset)};
}

} // namespace pw::extract::mime
