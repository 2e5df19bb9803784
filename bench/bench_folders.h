// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Folders the benchmarks work in: a temporary one, and a tree of many
// empty messages to add.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace pw::bench {

/// A fresh folder in the temporary folder, its name starting with
/// `prefix`, removed with everything in it at the end.
struct TempFolder {
  std::filesystem::path path;

  explicit TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder");
    }
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

/// An empty file at `file`, which must not exist yet.
inline void Touch(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot create " + file.string());
  }
  ::close(fd);
}

/// Fills `root` with 100,000 empty messages: message-000.eml to
/// message-099.eml in each folder yearA/monthB/boxC (A, B, C from 0 to 9).
/// With `strays`, every month folder also holds "~draft.eml" and
/// "index.txt", which adding "*.eml" must pass over.
inline void MakeMailTree(const std::filesystem::path& root, bool strays) {
  char name[32];
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      const auto month = root / ("year" + std::to_string(a)) / ("month" + std::to_string(b));
      for (int c = 0; c < 10; ++c) {
        const auto folder = month / ("box" + std::to_string(c));
        std::filesystem::create_directories(folder);
        for (int m = 0; m < 100; ++m) {
          std::snprintf(name, sizeof name, "message-%03d.eml", m);
          Touch(folder / name);
        }
      }
      if (strays) {
        Touch(month / "~draft.eml");
        Touch(month / "index.txt");
      }
    }
  }
}

} // namespace pw::bench
