// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/error_report.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace pw::common {

namespace {

// The mutex guards only g_reporter; t_reporter needs no lock because each thread has its own.
std::mutex g_reporterMutex;
ErrorReporter g_reporter;
thread_local ErrorReporter t_reporter;

} // namespace

std::string BuildErrorReportText(const std::string& location, int line, const std::string& description) {
  std::string text = description;
  text += "\r\n";
  text += location;
  text += "at line ";
  text += std::to_string(line);
  text += "\r\r";
  text += "Please email screenshot of this message to ";
  text += kSupportAddress;
  return text;
}

std::string BuildErrorReportText(const FailureReport& report) {
  return BuildErrorReportText(report.location, report.line, report.description);
}

// A thread's own reporter, when set, takes every report of that thread, and the process-wide one
// is not consulted.
void ErrorReport(const std::string& location, int line, const std::string& description, const std::string& path) {
  const FailureReport report{location, line, description, path};
  if (t_reporter) {
    t_reporter(report);
    return;
  }
  // The reporter is copied under the lock and called after it is released, so a reporter that
  // installs another reporter does not lock the mutex twice.
  ErrorReporter reporter;
  {
    std::lock_guard lock(g_reporterMutex);
    reporter = g_reporter;
  }
  if (reporter) {
    reporter(report);
  } else {
    std::cerr << kErrorReportTitle << ": " << BuildErrorReportText(report) << '\n';
  }
}

// After the swap the parameter holds the old reporter, which is returned so that
// ScopedErrorReporter can put it back.
ErrorReporter InstallErrorReporter(ErrorReporter reporter) {
  std::lock_guard lock(g_reporterMutex);
  std::swap(g_reporter, reporter);
  return reporter;
}

// The destructor restores what std::exchange took out, so nested objects must end in reverse
// order, as scopes do.
ThreadErrorReporter::ThreadErrorReporter(ErrorReporter reporter)
    : m_previous(std::exchange(t_reporter, std::move(reporter))) {}

ThreadErrorReporter::~ThreadErrorReporter() { t_reporter = std::move(m_previous); }

ScopedErrorReporter::ScopedErrorReporter(ErrorReporter reporter)
    : m_previous(InstallErrorReporter(std::move(reporter))) {}

ScopedErrorReporter::~ScopedErrorReporter() { InstallErrorReporter(std::move(m_previous)); }

} // namespace pw::common
