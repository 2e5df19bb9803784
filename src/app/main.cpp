// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QSettings>

#include "app/form1.h"
#include "app/qt_dialogs.h"
#include "common/app_title.h"
#include "common/data_folder.h"
#include "extract/output/temporary_files.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // A session ending or `kill` leaves no hidden temporary file behind.
  pw::extract::output::RemoveTemporaryFilesOnSignals();
  // The per-user store: application "Brannock", section "Parcelwick".
  QSettings settings(QStringLiteral("Brannock"), QString::fromUtf8(pw::common::kProductName));
  pw::app::QtDialogs dialogs;
  pw::app::Form1 form(
      dialogs, settings,
      QString::fromStdString(pw::common::DataFolder(QCoreApplication::applicationDirPath().toStdString())));
  form.show();
  return app.exec();
}
