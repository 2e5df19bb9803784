// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/skin.h"

#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QWidget>

#include "common/error.h"

namespace pw::app {

namespace {

void PaintBackground(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, colour);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

} // namespace

void ApplySkin(QWidget& window, QWidget& frame, const QString& dataFolder) {
  // The file is sought with '/' as separator under the data folder.
  const QString path = dataFolder + QLatin1Char('/') + QLatin1String(kSkinFile);
  const QFileInfo info(path);
  // A folder bearing the skin file's name counts as no skin.
  if (!info.exists() || !info.isFile()) {
    return;
  }
  // The button face is read from the window's palette before either widget is repainted. Both
  // backgrounds are set before the file is opened, so when the open throws they keep that colour
  // without a style sheet.
  const QColor buttonFace = window.palette().color(QPalette::Button);
  PaintBackground(window, buttonFace);
  PaintBackground(frame, buttonFace);

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw common::Error("Cannot read the skin " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  // The file's bytes are decoded as UTF-8.
  window.setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace pw::app
