// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pw::test {

/// Runs `walk` as an unprivileged user (nobody) in a child process when the
/// tests run as root, for whom file permissions do not bite, and directly
/// otherwise; returns its rows. Rows must not hold newlines.
std::vector<std::string> RowsWithoutPrivileges(const std::function<std::vector<std::string>()>& walk);

} // namespace pw::test
