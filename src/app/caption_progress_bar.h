// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProgressBar>
#include <QTimer>

namespace pw::app {

/// A progress bar that shows its caption on the bar exactly as given: no
/// placeholders, so a file name such as "100%map.eml" reads as it is.
class CaptionProgressBar : public QProgressBar {
public:
  explicit CaptionProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) {
    // The bar shows the caption, never a percentage: without "%p" in the
    // format, a new value repaints only when the filled part grows.
    setFormat(QString());
    m_repaintPause.setSingleShot(true);
    m_repaintPause.setInterval(kRepaintPauseMs);
    connect(&m_repaintPause, &QTimer::timeout, this, [this] { update(); });
  }

  /// Sets the text shown on the bar. The text is the bar's at once; the
  /// bar is painted again at most about every kRepaintPauseMs, always with
  /// the latest caption: a run sets a caption for every message, and
  /// painting the bar each time cost more than extracting a small message.
  void setCaption(const QString& caption) {
    m_caption = caption;
    if (!m_repaintPause.isActive()) {
      update();
      m_repaintPause.start();
    }
  }

  QString text() const override { return m_caption; }

private:
  static constexpr int kRepaintPauseMs = 40;

  QString m_caption;
  QTimer m_repaintPause; ///< runs while further captions wait to be painted
};

} // namespace pw::app
