#include "cli/extract_command.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::cli {
namespace {

class ExtractCommandTest : public test::TempDirTest {
protected:
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "parcelwick-extract");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
      argv.push_back(arg.c_str());
    }
    m_out.str("");
    m_err.str("");
    return RunExtractCommand(static_cast<int>(argv.size()), argv.data(), m_out, m_err);
  }

  std::string Fixture(const std::string& name) { return (test::TestDataDir() / "eml" / name).string(); }
  std::string OutDir() {
    std::filesystem::create_directories(m_temp.path() / "out");
    return (m_temp.path() / "out").string();
  }

  std::ostringstream m_out;
  std::ostringstream m_err;
};

TEST_F(ExtractCommandTest, ExtractsEveryMessageAndExitsZero) {
  const std::string out = OutDir();
  EXPECT_EQ(Run({"-o", out, Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml")}),
            kExitAllRead);
  EXPECT_EQ(test::ListFolder(out), (std::vector<std::string>{"one-attachment_a.pdf", "three-attachments_1_a.txt",
                                                             "three-attachments_2_b.txt",
                                                             "three-attachments_3_c.txt"}));
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, AMessageThatCannotBeReadIsReportedAndTheOthersStillRun) {
  const std::string out = OutDir();
  const std::string gone = (m_temp.path() / "gone.eml").string();
  EXPECT_EQ(Run({"-o", out, gone, Fixture("basic/one-attachment.eml")}), kExitSomeFailed);
  EXPECT_EQ(test::ListFolder(out), std::vector<std::string>{"one-attachment_a.pdf"});
  EXPECT_EQ(m_err.str(), "Application Error: Cannot open " + gone +
                             ": No such file or directory\n"
                             "in Quillnest2021/08/31.modEML.ExtractAttachmentFromEML at line 108\n"
                             "\n"
                             "Please email screenshot of this message to support@parcelwick.example\n");
}

TEST_F(ExtractCommandTest, BadUsageExitsTwoAndExtractsNothing) {
  const std::string out = OutDir();
  const std::string message = Fixture("basic/one-attachment.eml");
  const std::vector<std::vector<std::string>> cases = {
      {message},                                                    // no output folder
      {"-o", out},                                                  // no message
      {"-o", (m_temp.path() / "missing").string(), message},        // folder does not exist
      {"-o", message, message},                                     // a file, not a folder
      {"--bogus", "-o", out, message},                              // unknown option
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_NE(m_err.str(), "");
  }
  EXPECT_TRUE(test::ListFolder(out).empty());
}

TEST_F(ExtractCommandTest, HelpGoesToTheOutputAndExitsZero) {
  EXPECT_EQ(Run({"--help"}), kExitAllRead);
  EXPECT_NE(m_out.str().find("-o"), std::string::npos);
}

TEST(FormatReportForTerminalTest, MakesEveryReportLineEndAPlainLineBreak) {
  EXPECT_EQ(FormatReportForTerminal("T", "desc\r\nin X at line 5\r\rPlease"), "T: desc\nin X at line 5\n\nPlease\n");
}

} // namespace
} // namespace pw::cli
