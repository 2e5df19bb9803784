// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace pw::test {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place, which is why the buffer of `pattern` is handed over
  // writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "pw-test-XXXXXX").string();
  // Throwing here means a TempDir never exists without its folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  m_path = pattern;
}

TempDir::~TempDir() {
  // Only error_code overloads are used below, so the destructor never throws; a failed step ends
  // the walk and removal is still tried.
  std::error_code ec;
  // Folders a test made read-only must become writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A symlink to a folder is skipped because chmod follows links and would change the target
    // outside this folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      ::chmod(it->path().c_str(), 0755);
    }
  }
  ::chmod(m_path.c_str(), 0755);
  // Whatever cannot be removed is left behind silently.
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  const auto file = m_path / name;
  // Lets `name` hold subfolders such as "a/b.eml"; this throws when they cannot be made.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check after the write also covers a file that failed to open.
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file.string();
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT records the failure and still returns, with empty text for an
  // unreadable file.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // The order of directory_iterator is unspecified, so names are sorted to compare reliably; a
  // missing folder throws.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path TestDataDir() { return PW_TEST_DATA_DIR; }

} // namespace pw::test
