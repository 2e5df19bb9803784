// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QtGlobal>

#include "extract/mime/gmime_version.h"

namespace pw::app {

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Extracts the attachments of saved e-mail into one folder, never overwriting."));
  // Neither addHelpOption() nor addVersionOption(): no --help-all, whose Qt
  // options this parser does not print, and the versions of the libraries
  // in use belong in the answer.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
  parser.addOption(help);
  const QCommandLineOption version(QStringLiteral("version"),
                                   QStringLiteral("Shows the versions of Parcelwick, GMime and Qt in use."));
  parser.addOption(version);
  parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"),
                               QStringLiteral("Mail files and folders to add to the list, as if dropped on it."),
                               QStringLiteral("[FILE|FOLDER...]"));

  CommandLine result;
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::Refuse;
    result.text = parser.errorText();
  } else if (parser.isSet(help)) {
    result.action = CommandLine::Action::PrintHelp;
    result.text = parser.helpText();
  } else if (parser.isSet(version)) {
    result.action = CommandLine::Action::PrintVersion;
    result.text = VersionText();
  } else {
    for (const QString& path : parser.positionalArguments()) {
      if (path.isEmpty()) {
        // Would otherwise name the current folder, which nobody meant.
        return {CommandLine::Action::Refuse, {}, QStringLiteral("An empty path was given.")};
      }
      // Cleaned as a dropped path is: absolute, without "." or a closing "/".
      result.paths.push_back(
          QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path))).toStdString());
    }
  }
  return result;
}

bool AnswersWithoutWindow(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  const CommandLine::Action action = ParseCommandLine(arguments).action;
  return action == CommandLine::Action::PrintHelp || action == CommandLine::Action::PrintVersion;
}

QString VersionText() {
  return QStringLiteral("parcelwick %1\nGMime %2\nQt %3\n")
      .arg(QStringLiteral(PW_VERSION), QString::fromStdString(extract::mime::GMimeVersion()),
           QString::fromLatin1(qVersion()));
}

} // namespace pw::app
