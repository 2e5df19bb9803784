// SPDX-License-Identifier: GPL-3.0-or-later
// GMime before Qt: GIO's headers name a member `signals`, a Qt keyword.
#include <gmime/gmime.h>

#include "app/command_line.h"

#include <QDir>
#include <QProcess>

#include "window_fixture.h"

namespace pw::test {
namespace {

/// Makes `folder` the current folder for as long as it lives.
class ScopedCurrentFolder {
public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) : m_saved(QDir::currentPath()) {
    EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(folder.string())));
  }
  ~ScopedCurrentFolder() { QDir::setCurrent(m_saved); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
  QString m_saved;
};

/// The versions the program must name: this build's, and those of the
/// libraries loaded here (the test runs against the same ones).
QString ExpectedVersionText() {
  return QStringLiteral("parcelwick " PW_VERSION "\nGMime %1.%2.%3\nQt %4\n")
      .arg(gmime_major_version)
      .arg(gmime_minor_version)
      .arg(gmime_micro_version)
      .arg(QString::fromLatin1(qVersion()));
}

class CommandLineTest : public WindowTest {
protected:
  std::string At(const std::string& relative) const { return (m_temp.path() / relative).string(); }
};

TEST_F(CommandLineTest, PathsBecomeAbsoluteInTheirOrderAndOptionsAreRecognised) {
  using Action = app::CommandLine::Action;
  const ScopedCurrentFolder current(m_temp.path());
  const struct {
    const char* name;
    QStringList arguments; ///< after the program's name
    Action action;
    std::vector<std::string> paths; ///< below the temporary folder, or absolute
    const char* textHas;
  } cases[] = {
      {"nothing", {}, Action::OpenWindow, {}, ""},
      {"relative and absolute",
       {"b.eml", "/mail/box", "in/../a.eml", "./in/"},
       Action::OpenWindow,
       {"b.eml", "/mail/box", "a.eml", "in"},
       ""},
      {"a name like an option after --",
       {"--", "-x.eml", "--version"},
       Action::OpenWindow,
       {"-x.eml", "--version"},
       ""},
      {"help", {"a.eml", "--help"}, Action::PrintHelp, {}, "FILE|FOLDER"},
      {"version", {"--version", "a.eml"}, Action::PrintVersion, {}, "parcelwick " PW_VERSION "\n"},
      {"unknown option", {"--bogus", "a.eml"}, Action::Refuse, {}, "bogus"},
      {"empty path", {"a.eml", ""}, Action::Refuse, {}, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const app::CommandLine command = app::ParseCommandLine(QStringList{"parcelwick"} + c.arguments);
    EXPECT_EQ(command.action, c.action);
    std::vector<std::string> expected;
    for (const std::string& path : c.paths) {
      expected.push_back(path.starts_with('/') ? path : At(path));
    }
    EXPECT_EQ(command.paths, expected);
    EXPECT_TRUE(command.text.contains(QString::fromUtf8(c.textHas))) << command.text.toStdString();
  }
}

TEST_F(CommandLineTest, FilesAndFoldersGivenAreAddedLikeADrop) {
  for (const char* name : {"in/a.eml", "in/sub/s.txt", "in/~lock.eml", "in/.hidden", "c.txt"}) {
    m_temp.WriteFile(name, "x");
  }
  const ScopedCurrentFolder current(m_temp.path());
  const app::CommandLine command = app::ParseCommandLine({"parcelwick", "c.txt", "in/", "missing.eml"});
  ASSERT_EQ(command.action, app::CommandLine::Action::OpenWindow);
  Open().AddDroppedPaths(command.paths);
  // A file comes as given, checked or not; a folder brings what a walk of
  // a dropped folder finds, at its place.
  EXPECT_EQ(Rows(),
            (QStringList{QString::fromStdString(At("c.txt")), QString::fromStdString(At("in/a.eml")),
                         QString::fromStdString(At("in/sub/s.txt")), QString::fromStdString(At("missing.eml"))}));
  EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST(WindowProgramTest, AnswersVersionAndHelpWithoutADisplayAndRefusesUnknownOptions) {
  const struct {
    const char* name;
    QStringList arguments;
    bool offscreen; ///< else no display and no platform at all
    int exitCode;
    QString out; ///< all of the standard output, or the start of it
    bool outIsWhole;
    const char* errHas;
  } cases[] = {
      {"version", {"--version"}, false, 0, ExpectedVersionText(), true, ""},
      {"help", {"--help"}, false, 0, QStringLiteral("Usage: "), false, ""},
      {"version after Qt's own option",
       {"-platform", "offscreen", "--version"},
       true,
       0,
       ExpectedVersionText(),
       true,
       ""},
      {"unknown option", {"--bogus"}, true, 2, QString(), true, "parcelwick: Unknown option 'bogus'."},
  };
  const TempDir config;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      environment.remove(QString::fromLatin1(name));
    }
    if (c.offscreen) {
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Should the window open after all, it writes no real settings.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.path().string()));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PW_WINDOW_PROGRAM), c.arguments);
    ASSERT_TRUE(program.waitForStarted(-1)) << program.errorString().toStdString();
    ASSERT_TRUE(program.waitForFinished(-1));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.exitCode) << err.toStdString();
    if (c.outIsWhole) {
      EXPECT_EQ(out, c.out);
    } else {
      EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    }
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.errHas))) << err.toStdString();
  }
}

} // namespace
} // namespace pw::test
