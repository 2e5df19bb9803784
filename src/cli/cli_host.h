// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/host.h"

namespace pw::cli {

/// The core's window interface for the command line: the rows are the
/// message paths given, the output folder is the one given, messages go to
/// the output stream, and every dialog answers as if cancelled (there is
/// nobody to ask). Settings live in memory for one run only. The run reads
/// each row once, when it begins that message, which is when the observer
/// set with `OnRowRead` hears of it.
class CliHost : public common::Host {
public:
  /// `out` must outlive the host.
  CliHost(std::vector<std::string> messages, std::string outputFolder, std::ostream& out);

  /// Calls `observer` with the row number and its text every time a row is read.
  void OnRowRead(std::function<void(int row, const std::string& path)> observer) { m_onRowRead = std::move(observer); }
  /// Calls `observer` with every text the run gives its progress bar.
  void OnProgressText(std::function<void(const std::string& text)> observer) { m_onProgressText = std::move(observer); }
  /// Calls `beforeShown` just before a message is written.
  void OnMessage(std::function<void()> beforeShown) { m_beforeMessage = std::move(beforeShown); }
  /// When set, messages (the run's closing message among them) are not shown.
  void SetQuiet(bool quiet) { m_quiet = quiet; }

  int RowCount() const override;
  std::optional<std::string> RowText(int row) const override;
  void AppendRow(const std::string& path) override;
  std::string OutputFolderText() const override;
  void SetProgressValue(int percent) override;
  void SetProgressText(const std::string& text) override;
  void SetCursorState(common::CursorState state) override;
  void LetEventsRun() override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  std::optional<std::string> PromptText(const std::string& message, const std::string& proposed) override;
  std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
  std::vector<std::string> ChooseFiles(const std::string& title, const std::string& filter) override;
  void OpenFolder(const std::string& folder) override;
  std::string ReadSetting(const std::string& key, const std::string& fallback) const override;
  void WriteSetting(const std::string& key, const std::string& value) override;

private:
  std::vector<std::string> m_rows;
  std::string m_outputFolder;
  std::ostream& m_out;
  std::map<std::string, std::string> m_settings;
  std::function<void(int row, const std::string& path)> m_onRowRead;
  std::function<void(const std::string& text)> m_onProgressText;
  std::function<void()> m_beforeMessage;
  bool m_quiet = false;
};

/// `text` with its CR LF and lone CR line ends made plain line breaks.
std::string ToTerminalLines(const std::string& text);

} // namespace pw::cli
