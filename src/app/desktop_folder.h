// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pw::app {

/// The default output folder: the desktop folder the desktop environment
/// names (XDG_DESKTOP_DIR of the user's user-dirs.dirs, else ~/Desktop),
/// or the home folder where that folder does not exist, as many accounts
/// have no desktop folder. Native separators, no trailing separator.
QString DesktopOrHomeFolder();

} // namespace pw::app
