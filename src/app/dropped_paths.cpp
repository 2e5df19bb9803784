// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dropped_paths.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace pw::app {

std::optional<std::vector<std::string>> DroppedLocalPaths(const QMimeData& data) {
  // An empty URL list gives nothing rather than an empty vector, so an empty drop is refused.
  if (!data.hasUrls() || data.urls().isEmpty()) {
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    // One remote URL refuses the whole drop instead of adding only the local ones.
    if (!url.isLocalFile()) {
      return std::nullopt;
    }
    paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
  }
  return paths;
}

} // namespace pw::app
