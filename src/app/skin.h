// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "common/data_folder.h"

class QWidget;

namespace pw::app {

/// The skin file, relative to the data folder (common::DataFolder).
inline constexpr const char* kSkinFile = common::kDataFolderMarker;

/// Applies the skin when `dataFolder`/x/o.cjs is a regular file: the
/// window and `frame` take the button-face colour, then the file's Qt style
/// sheet is applied to the window. Without the file nothing changes and the
/// window keeps its white look. Throws common::Error naming the file when it
/// exists but cannot be read.
void ApplySkin(QWidget& window, QWidget& frame, const QString& dataFolder);

} // namespace pw::app
