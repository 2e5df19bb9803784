// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace pw::app {

/// Every message box, prompt and picker the window shows goes through this
/// one seam: the program passes QtDialogs, tests a scripted stand-in, so no
/// test ever waits for a real modal dialog. All calls are modal to `owner`.
class Dialogs {
public:
  /// The look of a message box.
  enum class Icon {
    None,    ///< plain messages of the system
    Warning, ///< error reports
  };

  virtual ~Dialogs() = default;

  /// A message box with an OK button. `text` uses CR LF line breaks as the
  /// system builds them.
  virtual void ShowMessage(QWidget* owner, const QString& title, const QString& text, Icon icon) = 0;
  /// A Yes/No question; true for Yes.
  virtual bool AskYesNo(QWidget* owner, const QString& title, const QString& question) = 0;
  /// A text prompt with OK and Cancel, `proposed` as the preset answer;
  /// nothing on Cancel.
  virtual std::optional<QString> PromptText(QWidget* owner, const QString& title, const QString& message,
                                            const QString& proposed) = 0;
  /// The folder picker opened with `start` pre-selected (none when empty):
  /// the chosen folder without a trailing separator (except the root), or
  /// the empty text on Cancel.
  virtual QString BrowseForFolder(QWidget* owner, const QString& title, const QString& start) = 0;
  /// The multi-select open dialog; `filter` is "Description|pattern|..."
  /// with the first pair in effect. The chosen paths, empty on Cancel.
  virtual QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& filter) = 0;
};

} // namespace pw::app
