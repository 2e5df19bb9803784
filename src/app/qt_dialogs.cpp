// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_dialogs.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

#include "app/unblocking_exec.h"

namespace pw::app {

namespace {

/// Room for a title bar's icon and buttons beside the title, as the common
/// window managers draw them.
constexpr int kTitleBarRoom = 160;

/// A message box sizes itself from its layout, so the width goes in as an
/// empty item of the layout, under everything else.
void KeepTitleVisible(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) {
    return;
  }
  const int width = MessageBoxMinimumWidth(box.windowTitle(), box.font());
  // The layout owns its items.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

} // namespace

QString DisplayLineBreaks(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString pattern = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString shown = QLatin1Char('(') + pattern + QLatin1Char(')');
    // A description that already shows its pattern keeps it once.
    filters << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return filters;
}

int MessageBoxMinimumWidth(const QString& title, const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  return std::max(kNarrowestMessageBox, QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom);
}

QString WithoutTrailingSeparator(const QString& folder) {
  QString out = QDir::toNativeSeparators(folder);
  while (out.size() > 1 && out.endsWith(QDir::separator())) {
    out.chop(1);
  }
  return out;
}

void QtDialogs::ShowMessage(QWidget* owner, const QString& title, const QString& text, Icon icon) {
  QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title, DisplayLineBreaks(text),
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  KeepTitleVisible(box);
  ExecWithoutBlocking(box);
}

bool QtDialogs::AskYesNo(QWidget* owner, const QString& title, const QString& question) {
  // A plain question: the buttons say what is asked, no icon.
  QMessageBox box(QMessageBox::NoIcon, title, DisplayLineBreaks(question), QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  KeepTitleVisible(box);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::PromptText(QWidget* owner, const QString& title, const QString& message,
                                             const QString& proposed) {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(owner, title, DisplayLineBreaks(message), QLineEdit::Normal, proposed, &ok);
  if (!ok) {
    return std::nullopt;
  }
  return answer;
}

QString QtDialogs::BrowseForFolder(QWidget* owner, const QString& title, const QString& start) {
  QFileDialog dialog(owner, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!start.isEmpty() && QFileInfo(start).isDir()) {
    // Open in the start folder's parent with the start folder selected.
    const QFileInfo info(QDir::cleanPath(start));
    dialog.setDirectory(info.dir());
    dialog.selectFile(info.absoluteFilePath());
  }
  if (dialog.exec() != QDialog::Accepted) {
    return QString();
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir()) {
    return QString(); // no file-system folder behind the choice
  }
  return WithoutTrailingSeparator(chosen.first());
}

QStringList QtDialogs::ChooseFiles(QWidget* owner, const QString& title, const QString& filter) {
  QFileDialog dialog(owner, title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(NameFilters(filter));
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  QStringList chosen;
  for (const QString& path : dialog.selectedFiles()) {
    chosen << QDir::toNativeSeparators(path);
  }
  return chosen;
}

} // namespace pw::app
