// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/error_report.h"
#include "fuzz/fuzz_check.h"
#include "support/silent_host.h"

namespace pw::fuzz {

/// A silent window for fuzz targets: one output folder inside a private
/// sandbox folder, no rows, dialogs that cancel.
class FuzzHost : public test::SilentHost {
public:
  FuzzHost() : FuzzHost(MakeSandbox()) {}
  ~FuzzHost() override {
    std::error_code ec;
    std::filesystem::remove_all(m_sandbox, ec);
  }

  /// The sandbox folder; a message file to read may be put here.
  const std::filesystem::path& sandbox() const { return m_sandbox; }

  /// Checks that every file written lies directly inside the output folder
  /// as a plain file and that nothing else appeared in the sandbox, then
  /// empties the output folder for the next input.
  void CheckAndClearOutput(const std::string& keep) {
    for (const auto& entry : std::filesystem::directory_iterator(m_sandbox)) {
      const auto name = entry.path().filename().string();
      Check(name == "out" || name == keep, __LINE__);
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_output)) {
      Check(entry.is_regular_file() && !entry.is_symlink(), __LINE__);
      std::filesystem::remove(entry.path());
    }
  }

private:
  explicit FuzzHost(const std::filesystem::path& sandbox)
      : SilentHost((sandbox / "out").string() + "/"), m_sandbox(sandbox), m_output(sandbox / "out") {
    std::filesystem::create_directory(m_output);
  }

  static std::filesystem::path MakeSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pw-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, __LINE__);
    return pattern;
  }

  std::filesystem::path m_sandbox;
  std::filesystem::path m_output;
};

/// Error reports are expected on hostile input; they must not print.
inline void SilenceErrorReports() {
  static common::ScopedErrorReporter silence([](const common::FailureReport&) {});
}

} // namespace pw::fuzz
