// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace pw::app {

/// The skin file beside the program, relative to the program's folder.
inline constexpr const char* kSkinFile = "x/o.cjs";

/// Applies the skin when `programFolder`/x/o.cjs is a regular file: the
/// window and `frame` take the button-face colour, then the file's Qt style
/// sheet is applied to the window. Without the file nothing changes and the
/// window keeps its white look. Throws common::Error naming the file when it
/// exists but cannot be read.
void ApplySkin(QWidget& window, QWidget& frame, const QString& programFolder);

} // namespace pw::app
