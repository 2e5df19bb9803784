// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "common/message_date.h"

namespace pw::extract::mime {

/// The moment a Date header's value names (RFC 5322, with its obsolete
/// forms: two-digit years, zone names such as "EST", comments, missing
/// weekday or seconds), read by GMime. Nothing when the text names no
/// date.
std::optional<common::MessageDate> ParseMessageDate(std::string_view value);

} // namespace pw::extract::mime
