#pragma once

#include <string>
#include <vector>

#include "common/error_report.h"

namespace pw::test {

/// Records every error report made while it lives.
class ReportRecorder {
public:
  ReportRecorder()
      : m_scope([this](const std::string& title, const std::string& text) {
          m_titles.push_back(title);
          m_texts.push_back(text);
        }) {}

  const std::vector<std::string>& texts() const { return m_texts; }
  const std::vector<std::string>& titles() const { return m_titles; }

private:
  std::vector<std::string> m_titles;
  std::vector<std::string> m_texts;
  common::ScopedErrorReporter m_scope;
};

} // namespace pw::test
