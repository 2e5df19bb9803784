// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include "app/command_line.h"
#include "app/form1.h"
#include "app/qt_dialogs.h"
#include "common/app_title.h"
#include "common/data_folder.h"
#include "extract/output/temporary_files.h"

int main(int argc, char* argv[]) {
  // --help and --version are answered without a display, so from a plain
  // core application.
  const std::unique_ptr<QCoreApplication> app = pw::app::AnswersWithoutWindow(argc, argv)
                                                    ? std::make_unique<QCoreApplication>(argc, argv)
                                                    : std::make_unique<QApplication>(argc, argv);
  const pw::app::CommandLine command = pw::app::ParseCommandLine(QCoreApplication::arguments());
  switch (command.action) {
  case pw::app::CommandLine::Action::OpenWindow:
    break;
  case pw::app::CommandLine::Action::PrintHelp:
  case pw::app::CommandLine::Action::PrintVersion:
    std::fputs(command.text.toLocal8Bit().constData(), stdout);
    return 0;
  case pw::app::CommandLine::Action::Refuse:
    std::fprintf(stderr, "parcelwick: %s\nTry 'parcelwick --help'.\n", command.text.toLocal8Bit().constData());
    return 2;
  }
  // Lets the desktop match the window to its launcher and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.parcelwick.Parcelwick"));
  // A session ending or `kill` leaves no hidden temporary file behind.
  pw::extract::output::RemoveTemporaryFilesOnSignals();
  // The per-user store: application "Brannock", section "Parcelwick".
  QSettings settings(QStringLiteral("Brannock"), QString::fromUtf8(pw::common::kProductName));
  pw::app::QtDialogs dialogs;
  pw::app::Form1 form(
      dialogs, settings,
      QString::fromStdString(pw::common::DataFolder(QCoreApplication::applicationDirPath().toStdString())));
  form.show();
  // Once the window is up, the paths given are added as a drop would add them.
  if (!command.paths.empty()) {
    QTimer::singleShot(0, &form, [&form, &command] { form.AddDroppedPaths(command.paths); });
  }
  return QCoreApplication::exec();
}
