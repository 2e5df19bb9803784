#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/host.h"

namespace pw::cli {

/// The core's window interface for the command line: the rows are the
/// message paths given, the output folder is the one given, messages go to
/// the output stream, and every dialog answers as if cancelled (there is
/// nobody to ask). Settings live in memory for one run only.
class CliHost : public common::Host {
public:
  /// `out` must outlive the host.
  CliHost(std::vector<std::string> messages, std::string outputFolder, std::ostream& out);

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
};

} // namespace pw::cli
