// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_host.h"

namespace pw::cli {

CliHost::CliHost(std::vector<std::string> messages, std::string outputFolder, std::ostream& out)
    : m_rows(std::move(messages)), m_outputFolder(std::move(outputFolder)), m_out(out) {}

int CliHost::RowCount() const { return static_cast<int>(m_rows.size()); }

// Row numbers are 1-based, and the observer hears only of rows that exist, before their text is
// returned.
std::optional<std::string> CliHost::RowText(int row) const {
  if (row < 1 || row > RowCount()) {
    return std::nullopt;
  }
  const std::string& path = m_rows[static_cast<std::size_t>(row - 1)];
  if (m_onRowRead) {
    m_onRowRead(row, path);
  }
  return path;
}

void CliHost::AppendRow(const std::string& path) { m_rows.push_back(path); }

std::string CliHost::OutputFolderText() const { return m_outputFolder; }

// There is no progress bar, cursor or event loop on the command line, so these calls do nothing.
void CliHost::SetProgressValue(int) {}

void CliHost::SetProgressText(const std::string& text) {
  if (m_onProgressText) {
    m_onProgressText(text);
  }
}

void CliHost::SetCursorState(common::CursorState) {}

void CliHost::LetEventsRun() {}

void CliHost::ShowMessage(const std::string& text) {
  // Quiet mode suppresses the before-message observer too, not only the output. The flush makes
  // each message appear at once.
  if (!m_quiet) {
    if (m_beforeMessage) {
      m_beforeMessage();
    }
    m_out << ToTerminalLines(text) << '\n' << std::flush;
  }
}

// With nobody to ask, every question is answered "no".
bool CliHost::AskYesNo(const std::string&) { return false; }

std::optional<std::string> CliHost::PromptText(const std::string&, const std::string&) { return std::nullopt; }

std::string CliHost::BrowseForFolder(const std::string&, const std::string&) { return {}; }

std::vector<std::string> CliHost::ChooseFiles(const std::string&, const std::string&) { return {}; }

void CliHost::OpenFolder(const std::string&) {}

std::string CliHost::ReadSetting(const std::string& key, const std::string& fallback) const {
  const auto it = m_settings.find(key);
  // A key never written gives the fallback; a key written with an empty value gives the empty
  // value.
  return it == m_settings.end() ? fallback : it->second;
}

void CliHost::WriteSetting(const std::string& key, const std::string& value) { m_settings[key] = value; }

// Each CR, or CR LF pair, becomes one LF, and a lone LF stays as it is: "a\r\nb\rc" becomes
// "a\nb\nc", because the LF after the first CR is skipped.
std::string ToTerminalLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace pw::cli
