// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/subfolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract::output {
namespace {

namespace fs = std::filesystem;

// Each test gets an "out" folder for OpenSubfolder to build in and a sibling "outside" folder for
// planted links to point at. A test can then prove that nothing escaped by checking that "outside"
// is still empty.
class SubfolderTest : public test::TempDirTest {
protected:
  SubfolderTest() {
    fs::create_directory(m_output);
    fs::create_directory(m_outside);
  }

  fs::path m_output = m_temp.path() / "out";
  fs::path m_outside = m_temp.path() / "outside";
};

// The calls build on one another. The second call reuses the "2024" level made by the first, and
// the probe file written in between must survive that reuse.
TEST_F(SubfolderTest, CreatesEachLevelAndReusesExistingOnes) {
  const Subfolder made = OpenSubfolder(m_output.string(), {"2024", "03"});
  EXPECT_TRUE(fs::is_directory(m_output / "2024" / "03"));
  EXPECT_EQ(made.path, (m_output / "2024" / "03").string());
  // The descriptor is the new folder: a file made through it lands there.
  const int fd = ::openat(made.fd.get(), "probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(fs::exists(m_output / "2024" / "03" / "probe"));

  const Subfolder again = OpenSubfolder(m_output.string(), {"2024", "04"});
  EXPECT_TRUE(fs::is_directory(m_output / "2024" / "04"));
  EXPECT_TRUE(fs::exists(m_output / "2024" / "03" / "probe"));

  // An empty list of levels opens the output folder itself, giving its own path and a valid
  // descriptor.
  const Subfolder itself = OpenSubfolder(m_output.string(), {});
  EXPECT_EQ(itself.path, m_output.string());
  EXPECT_GE(itself.fd.get(), 0);
}

// Each case must throw an error whose path lies under the output folder. Afterwards "outside" must
// have gained nothing, and the dangling link's missing target must not have been created.
TEST_F(SubfolderTest, APlantedSymbolicLinkIsNotFollowed) {
  // At the first level and deeper down, to a folder and to nothing.
  fs::create_directory_symlink(m_outside, m_output / "2024");
  fs::create_directory(m_output / "real");
  fs::create_directory_symlink(m_outside, m_output / "real" / "03");
  fs::create_symlink(m_outside / "missing", m_output / "dangling");
  const std::vector<std::vector<std::string>> cases = {{"2024", "03"}, {"real", "03", "x"}, {"dangling"}};
  for (const auto& levels : cases) {
    SCOPED_TRACE(levels.front());
    try {
      OpenSubfolder(m_output.string(), levels);
      ADD_FAILURE() << "opened";
    } catch (const common::Error& error) {
      // This checks only that the output folder's path appears within the error's path, not which
      // level refused.
      EXPECT_NE(error.path().find(m_output.string()), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(fs::is_empty(m_outside));
  EXPECT_FALSE(fs::exists(m_outside / "missing"));
}

// Each bad name is the second level, after a valid "ok", so the check has to happen at every level
// and not just at the first.
TEST_F(SubfolderTest, RefusesLevelsThatAreNotOnePlainName) {
  for (const std::string level : {"..", ".", "", "a/b", "/etc"}) {
    SCOPED_TRACE(level);
    EXPECT_THROW(OpenSubfolder(m_output.string(), {"ok", level}), common::Error);
  }
  EXPECT_TRUE(fs::is_empty(m_outside));
}

// A regular file standing where a level should be gives an error naming that level, "out/2024",
// and not the deeper "03".
TEST_F(SubfolderTest, AFileInPlaceOfALevelFailsNamingIt) {
  m_temp.WriteFile("out/2024", "not a folder");
  try {
    OpenSubfolder(m_output.string(), {"2024", "03"});
    ADD_FAILURE() << "opened";
  } catch (const common::Error& error) {
    EXPECT_EQ(error.path(), (m_output / "2024").string());
  }
}

} // namespace
} // namespace pw::extract::output
