/*
 * Checks GetExtension and SetNewAttachnentName against names in a temporary folder. A free path
 * comes back as it is. A taken path gets the lowest number not yet present, placed before the last
 * dot of the file name or, with no dot, at its end. Dots in folder names are never taken for an
 * extension.
 */
#include "extract/naming.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::extract {
namespace {

using common::PathStyle;

TEST(GetExtension, TakesTheLastDotOfTheLastComponent) {
  // With true, the dot is part of the result. A dot only in the folder name, or at the start of
  // the file name, gives an empty extension.
  EXPECT_EQ(GetExtension("D:\\out\\a.b.pdf", true, PathStyle::Windows), ".pdf");
  EXPECT_EQ(GetExtension("D:\\out\\a.b.pdf", false, PathStyle::Windows), "pdf");
  EXPECT_EQ(GetExtension("D:\\my.out\\x_README", true, PathStyle::Windows), "");
  EXPECT_EQ(GetExtension("README", false, PathStyle::Windows), "README");
  EXPECT_EQ(GetExtension("/out/.profile", true, PathStyle::Posix), "");
}

class NamingTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
  // Any file at the name takes it; the content does not matter.
  void Touch(const std::string& name) const { m_temp.WriteFile(name, "taken"); }
};

TEST_F(NamingTest, FreeNameComesBackUnchanged) {
  EXPECT_EQ(SetNewAttachnentName(Path("x_a.pdf")), Path("x_a.pdf"));
}

TEST_F(NamingTest, TakenNamesGetTheFirstFreeNumberBeforeTheLastExtension) {
  struct Case {
    std::vector<std::string> present;
    std::string wanted;
    std::string expected;
  };
  // x.old_README shows the number going before the last dot even when it sits right after a short
  // stem. The g case takes the gap at 2 before 3.
  const Case cases[] = {
      {{"x_a.pdf"}, "x_a.pdf", "x_a1.pdf"},
      {{"x_a.pdf", "x_a1.pdf"}, "x_a.pdf", "x_a2.pdf"},
      {{"x_1_report.final.pdf"}, "x_1_report.final.pdf", "x_1_report.final1.pdf"},
      {{"x.old_README"}, "x.old_README", "x1.old_README"},
      {{"x_", "x_1"}, "x_", "x_2"},
      {{"g.txt", "g1.txt", "g3.txt"}, "g.txt", "g2.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    // A fresh folder for each case, so files from one case take no names in the next.
    test::TempDir dir;
    for (const auto& name : c.present) {
      dir.WriteFile(name, "taken");
    }
    EXPECT_EQ(SetNewAttachnentName((dir.path() / c.wanted).string()), (dir.path() / c.expected).string());
  }
}

TEST_F(NamingTest, DotInAFolderNameNeverMovesTheFileToAnotherFolder) {
  // The number goes at the end of the file name, inside the same folder.
  Touch("my.out/x_README");
  EXPECT_EQ(SetNewAttachnentName(Path("my.out/x_README")), Path("my.out/x_README1"));
}

} // namespace
} // namespace pw::extract
