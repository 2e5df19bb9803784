// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pw::test {

/// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  /// The folder as text, with a trailing separator.
  std::string folderText() const { return m_path.string() + "/"; }
  /// Writes `bytes` to `name` inside the folder and returns its full path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

private:
  std::filesystem::path m_path;
};

/// Fixture owning a TempDir as `m_temp`.
class TempDirTest : public ::testing::Test {
protected:
  TempDir m_temp;
};

/// Every byte of a file, or a test failure when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

/// The names of the entries of `folder`, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

/// The fixture folder of the tests.
std::filesystem::path TestDataDir();

} // namespace pw::test
