// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/dialogs.h"

class QFont;

namespace pw::app {

/// The real dialogs: QMessageBox, QInputDialog and QFileDialog.
///
/// A message box of ShowMessage takes all input of the program while it is
/// up, as a modal one does, but leaves the other windows unblocked, so that
/// a close request of the main window still reaches it: the window ends the
/// program then, even in the middle of a run that is showing an error.
class QtDialogs : public Dialogs {
public:
  void ShowMessage(QWidget* owner, const QString& title, const QString& text, Icon icon) override;
  bool AskYesNo(QWidget* owner, const QString& title, const QString& question) override;
  std::optional<QString> PromptText(QWidget* owner, const QString& title, const QString& message,
                                    const QString& proposed) override;
  QString BrowseForFolder(QWidget* owner, const QString& title, const QString& start) override;
  QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& filter) override;
};

/// The system's texts break lines with CR LF and sometimes a lone CR; a
/// message box shows each of them as one line break.
QString DisplayLineBreaks(const QString& text);

/// "EML Files (*.eml)|*.eml|All Files (*.*)|*.*" as a QFileDialog filter list.
QStringList NameFilters(const QString& filter);

/// The narrowest a message box titled `title` is shown, so that a window
/// manager has room for the whole title beside its buttons: the title's
/// width in `font` made bold, plus room for the title bar's icon and
/// buttons, and never less than kNarrowestMessageBox.
int MessageBoxMinimumWidth(const QString& title, const QFont& font);
inline constexpr int kNarrowestMessageBox = 280;

/// A picked folder as the pickers return it: no trailing separator except
/// for the root.
QString WithoutTrailingSeparator(const QString& folder);

} // namespace pw::app
