#pragma once

#include <QProgressBar>

namespace pw::app {

/// A progress bar that shows its caption on the bar exactly as given: no
/// placeholders, so a file name such as "100%map.eml" reads as it is.
class CaptionProgressBar : public QProgressBar {
public:
  using QProgressBar::QProgressBar;

  /// Sets the text shown on the bar.
  void setCaption(const QString& caption) {
    m_caption = caption;
    update();
  }

  QString text() const override { return m_caption; }

private:
  QString m_caption;
};

} // namespace pw::app
