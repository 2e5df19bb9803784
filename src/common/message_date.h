// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace pw::common {

/// The moment a message's Date header names, and the offset from UTC its
/// writer gave, so the date can be shown as the sender's local time.
struct MessageDate {
  std::chrono::sys_seconds utc{};
  std::chrono::minutes offset{0};

  bool operator==(const MessageDate&) const = default;
};

} // namespace pw::common
