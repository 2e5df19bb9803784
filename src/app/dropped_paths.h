// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace pw::app {

/// The local paths of dragged data, in the order the source gave them, when
/// the data is a list of local files and folders; nothing when it holds
/// anything else (text, remote addresses, an empty list), which the list
/// then refuses.
std::optional<std::vector<std::string>> DroppedLocalPaths(const QMimeData& data);

} // namespace pw::app
