// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cursor_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

namespace pw::app {

std::optional<QCursor> LoadCursorFile(const QString& path) {
  // A pipe or device under the name would never end reading.
  if (!QFileInfo(path).isFile()) {
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  // ICONDIR: reserved, type (1 icon, 2 cursor), count; then 16-byte entries
  // whose fields 4 and 6 hold a cursor's hotspot.
  if (bytes.size() < 6 + 16) {
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const quint16 type = qFromLittleEndian<quint16>(data + 2);
  if (type != 1 && type != 2) {
    return std::nullopt;
  }
  const int hotX = qFromLittleEndian<quint16>(data + 6 + 4);
  const int hotY = qFromLittleEndian<quint16>(data + 6 + 6);
  // The image reader knows the icon form only; both share the picture layout.
  bytes[2] = 1;
  bytes[3] = 0;
  const QImage image = QImage::fromData(bytes, "ICO");
  if (image.isNull()) {
    return std::nullopt;
  }
  const QPixmap picture = QPixmap::fromImage(image);
  if (type == 2) {
    return QCursor(picture, hotX, hotY);
  }
  return QCursor(picture);
}

} // namespace pw::app
