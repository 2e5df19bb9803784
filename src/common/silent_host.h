// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/host.h"

namespace pw::common {

/// A Host that shows nothing and asks nobody: no rows, every dialog
/// cancelled, settings at their fallback, the output folder it was given.
/// The base of a front end that has no user to ask (a worker thread of a
/// run, fuzz targets, benchmarks), which overrides what it passes on.
class SilentHost : public Host {
public:
  explicit SilentHost(std::string outputFolder = {}) : m_outputFolder(std::move(outputFolder)) {}

  int RowCount() const override { return 0; }
  std::optional<std::string> RowText(int) const override { return std::nullopt; }
  void AppendRow(const std::string&) override {}
  std::string OutputFolderText() const override { return m_outputFolder; }
  void SetProgressValue(int) override {}
  void SetProgressText(const std::string&) override {}
  void SetCursorState(CursorState) override {}
  void LetEventsRun() override {}
  void ShowMessage(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&) override { return std::nullopt; }
  std::string BrowseForFolder(const std::string&, const std::string&) override { return {}; }
  std::vector<std::string> ChooseFiles(const std::string&, const std::string&) override { return {}; }
  void OpenFolder(const std::string&) override {}
  std::string ReadSetting(const std::string&, const std::string& fallback) const override { return fallback; }
  void WriteSetting(const std::string&, const std::string&) override {}

private:
  std::string m_outputFolder;
};

} // namespace pw::common
