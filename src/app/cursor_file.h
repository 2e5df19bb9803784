// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QCursor>
#include <QString>

namespace pw::app {

/// Loads a Windows cursor (.cur) or icon (.ico) file as a cursor: the first
/// picture of the file, with the hotspot stored in a cursor file or the
/// centre of an icon. Nothing when the file is missing, is no regular file
/// (a pipe would never end reading) or holds no picture.
std::optional<QCursor> LoadCursorFile(const QString& path);

} // namespace pw::app
