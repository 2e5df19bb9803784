// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/data_folder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::common {
namespace {

namespace fs = std::filesystem;

// A tree with the program in bin/ and the installed data folder where
// kInstalledDataPath puts it; each case places some files (a name ending
// in "/" is a folder) and says which folder DataFolder answers.
TEST(DataFolder, TheSkinDecidesBetweenTheProgramFolderAndTheInstalledOne) {
  // Paths are kept relative to the temporary root so each case can place its files under it;
  // normalizing gives the same spelling of the folder that DataFolder's answer is compared with.
  const std::string installedData = (fs::path("bin") / kInstalledDataPath).lexically_normal().string();
  const std::string skin = kDataFolderMarker;
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::string expected;
  } cases[] = {
      {"build tree: the skin beside the program", {"bin/" + skin, "bin/HAND-M.CUR"}, "bin"},
      {"installed tree", {installedData + "/" + skin, installedData + "/Samples/a.eml"}, installedData},
      {"both: beside the program wins", {"bin/" + skin, installedData + "/" + skin}, "bin"},
      {"neither: the program folder, for a plain window", {"bin/HAND-M.CUR"}, "bin"},
      {"the other data files without the skin do not count",
       {installedData + "/HAND-M.CUR", installedData + "/Samples/a.eml"},
       "bin"},
      {"a folder named like the skin is no skin", {"bin/" + skin + "/", installedData + "/" + skin + "/"}, "bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each case, so files placed by one case cannot decide the next one.
    const test::TempDir temp;
    fs::create_directory(temp.path() / "bin");
    for (const auto& file : c.files) {
      // A trailing "/" makes a folder rather than a file, which is how the last case shows that
      // only a file named like the skin counts.
      if (file.ends_with('/')) {
        fs::create_directories(temp.path() / file);
      } else {
        temp.WriteFile(file, "x");
      }
    }
    // The answer is compared as an exact string with the expected folder under the temporary root.
    EXPECT_EQ(DataFolder((temp.path() / "bin").string()), (temp.path() / c.expected).string());
  }
}

TEST(DataFolder, ASeparatorAtTheEndOfTheProgramFolderChangesNothing) {
  const test::TempDir temp;
  const fs::path program = temp.path() / "prefix" / "bin";
  const fs::path data = (program / kInstalledDataPath).lexically_normal();
  fs::create_directories(program);
  // WriteFile takes a path relative to the temporary root, hence the conversion of the full data
  // path.
  temp.WriteFile((data / kDataFolderMarker).lexically_relative(temp.path()).string(), "x");

  // With the trailing separator the answer must still equal the data folder exactly, with no
  // doubled separator or leftover "bin" part.
  EXPECT_EQ(DataFolder(program.string() + "/"), data.string());
}

} // namespace
} // namespace pw::common
