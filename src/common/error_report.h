// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace pw::common {

/// Address that every report and the run's summary ask the user to write to.
inline constexpr const char* kSupportAddress = "support@parcelwick.example";

/// Title of every error report box.
inline constexpr const char* kErrorReportTitle = "Application Error";

/// One failed statement: where it is, what failed, and the file or folder it
/// failed on (empty when none).
struct FailureReport {
  std::string location; ///< the procedure's location string
  int line = 0;         ///< the statement's number
  std::string description;
  std::string path;
};

/// Receives each report. The window shows a message box titled
/// kErrorReportTitle with BuildErrorReportText, the command-line tool prints
/// one line, tests record it.
using ErrorReporter = std::function<void(const FailureReport& report)>;

/// Builds the report text: the description, CR LF, the location string, "at
/// line " and the statement number, CR CR, and the request to e-mail a
/// screenshot to the support address.
std::string BuildErrorReportText(const std::string& location, int line, const std::string& description);
std::string BuildErrorReportText(const FailureReport& report);

/// Builds the report and hands it to the installed reporter (none installed:
/// the report goes to standard error, so it is never lost).
void ErrorReport(const std::string& location, int line, const std::string& description, const std::string& path = {});

/// Installs the reporter for the whole process and returns the previous one.
ErrorReporter InstallErrorReporter(ErrorReporter reporter);

/// Installs a reporter for the calling thread only, for the lifetime of
/// this object: reports made on this thread go to it instead of the
/// process-wide one (a worker of a parallel run keeps its reports with the
/// message they belong to, to be passed on in input order). Nested, the
/// innermost holds; an empty reporter sends the thread's reports to the
/// process-wide one again (a worker passing on results that are in order).
class ThreadErrorReporter {
public:
  explicit ThreadErrorReporter(ErrorReporter reporter);
  ~ThreadErrorReporter();
  ThreadErrorReporter(const ThreadErrorReporter&) = delete;
  ThreadErrorReporter& operator=(const ThreadErrorReporter&) = delete;

private:
  ErrorReporter m_previous;
};

/// Installs a reporter for the lifetime of this object, then puts the
/// previous one back.
class ScopedErrorReporter {
public:
  explicit ScopedErrorReporter(ErrorReporter reporter);
  ~ScopedErrorReporter();
  ScopedErrorReporter(const ScopedErrorReporter&) = delete;
  ScopedErrorReporter& operator=(const ScopedErrorReporter&) = delete;

private:
  ErrorReporter m_previous;
};

} // namespace pw::common
