// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace pw::app {

/// What the window's command line asks for:
/// `parcelwick [--version] [--help] [FILE|FOLDER]...`.
struct CommandLine {
  enum class Action {
    OpenWindow,   ///< open the window and add `paths`
    PrintHelp,    ///< print `text` and end well
    PrintVersion, ///< print `text` and end well
    Refuse,       ///< print `text` as an error and end with a failure
  };
  Action action = Action::OpenWindow;
  /// Files and folders to add to the list as if dropped on it: absolute,
  /// in the order given.
  std::vector<std::string> paths;
  QString text;
};

/// Reads the window's arguments (the program's name first, as in
/// QCoreApplication::arguments()). Relative paths are taken from the
/// current folder.
CommandLine ParseCommandLine(const QStringList& arguments);

/// True when the program's arguments ask only for --help or --version,
/// which need no window and so no display. Qt's own options (-platform,
/// -style) count as unknown here: only the window's application removes
/// them.
bool AnswersWithoutWindow(int argc, const char* const* argv);

/// The versions in use, one a line: Parcelwick's, then those of the GMime
/// and Qt libraries the program runs with (not those it was built with).
QString VersionText();

} // namespace pw::app
