// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/error_report.h"

namespace pw::test {

/// Records every error report made while it lives.
class ReportRecorder {
public:
  // Each report goes to all three vectors at once, so the same index in texts(), titles() and
  // reports() belongs to one report.
  ReportRecorder()
      : m_scope([this](const common::FailureReport& report) {
          m_titles.push_back(common::kErrorReportTitle);
          m_texts.push_back(common::BuildErrorReportText(report));
          m_reports.push_back(report);
        }) {}

  const std::vector<std::string>& texts() const { return m_texts; }
  const std::vector<std::string>& titles() const { return m_titles; }
  const std::vector<common::FailureReport>& reports() const { return m_reports; }

private:
  std::vector<std::string> m_titles;
  std::vector<std::string> m_texts;
  std::vector<common::FailureReport> m_reports;
  // Declared last, the scope is built after the vectors and destroyed before them, so no report
  // can arrive once they are gone.
  common::ScopedErrorReporter m_scope;
};

} // namespace pw::test
