// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pw::app {

// Uses the home folder when the desktop location is empty or names no existing folder, for example
// a desktop path that was never created.
QString DesktopOrHomeFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const QString folder = !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
  return QDir::toNativeSeparators(folder);
}

} // namespace pw::app
