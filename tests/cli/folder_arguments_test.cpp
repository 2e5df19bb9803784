// SPDX-License-Identifier: GPL-3.0-or-later
#include <sstream>

#include <gtest/gtest.h>

#include "cli/extract_command.h"
#include "support/temp_dir.h"

namespace pw::cli {
namespace {

/// Folders given on the command line are walked like the window's
/// add-folder command walks them.
class FolderArgumentsTest : public test::TempDirTest {
protected:
  // One message is copied under six names that test the walk: an upper-case extension, a
  // subfolder, another extension, a name starting with "~", a dot file, and a file outside the
  // folder.
  void SetUp() override {
    const std::string message = test::ReadFileBytes(test::TestDataDir() / "eml" / "basic" / "one-attachment.eml");
    for (const char* name : {"mail/a.eml", "mail/sub/b.EML", "mail/c.txt", "mail/~d.eml", "mail/.e.eml", "f.eml"}) {
      m_temp.WriteFile(name, message);
    }
    // The command refuses an output folder that does not exist.
    std::filesystem::create_directories(m_temp.path() / "out");
  }

  /// Runs the tool with `args` after "-o OUT" and returns the output names.
  std::vector<std::string> Run(const std::vector<std::string>& args, int expected = kExitAllRead) {
    std::vector<std::string> all = {"parcelwick-extract", "-o", (m_temp.path() / "out").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& arg : all) {
      argv.push_back(arg.c_str());
    }
    std::ostringstream out, err;
    // The exit code is checked here, and standard error is shown when it differs.
    EXPECT_EQ(RunExtractCommand(static_cast<int>(argv.size()), argv.data(), out, err), expected) << err.str();
    return test::ListFolder(m_temp.path() / "out");
  }

  std::string At(const std::string& relative) const { return (m_temp.path() / relative).string(); }
};

TEST_F(FolderArgumentsTest, AFolderGivesItsEmlFilesAndThoseBelow) {
  // The walk descends into sub and accepts "EML" regardless of case; c.txt, ~d.eml and .e.eml are
  // skipped.
  EXPECT_EQ(Run({At("mail")}), (std::vector<std::string>{"a_a.pdf", "b_a.pdf"}));
}

TEST_F(FolderArgumentsTest, TheExtensionOptionChoosesTheFiles) {
  // Output names are the message stem, "_", and the attachment name, so c.txt gives c_a.pdf.
  EXPECT_EQ(Run({"--ext", "txt", At("mail")}), (std::vector<std::string>{"c_a.pdf"}));
}

TEST_F(FolderArgumentsTest, SeveralExtensionsTakeEveryKindNamed) {
  m_temp.WriteFile("mail/sub/archive.mbox", test::ReadFileBytes(test::TestDataDir() / "mailbox" / "python.mbox"));
  // A comma separates the extensions.
  EXPECT_EQ(Run({"--ext", "eml,mbox", At("mail")}),
            (std::vector<std::string>{"a_a.pdf", "archive-3_data.bin", "b_a.pdf"}));
}

TEST_F(FolderArgumentsTest, StarTakesEveryFileButTildeNamesAndDotFiles) {
  EXPECT_EQ(Run({"--ext", "*", At("mail")}), (std::vector<std::string>{"a_a.pdf", "b_a.pdf", "c_a.pdf"}));
}

TEST_F(FolderArgumentsTest, FilesAndFoldersMixInTheirOrder) {
  // A file and a folder may be mixed on one command line.
  EXPECT_EQ(Run({At("f.eml"), At("mail/sub")}), (std::vector<std::string>{"b_a.pdf", "f_a.pdf"}));
}

TEST_F(FolderArgumentsTest, AnEmptyExtensionIsAUsageError) {
  // Nothing is written: the refusal comes before any extraction.
  EXPECT_EQ(Run({"--ext", "", At("mail")}, kExitUsage), std::vector<std::string>{});
}

} // namespace
} // namespace pw::cli
