// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/error_report.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/statement_trap.h"
#include "support/report_recorder.h"

namespace pw::common {
namespace {

// Order: the description, CRLF, the location followed directly by "at line" and the number (the
// location ends in a space), two carriage returns, then the support line.
TEST(ErrorReport, BuildsTheTextInItsFixedOrder) {
  EXPECT_EQ(BuildErrorReportText("in Quillnest2021/08/31.modEML.ExtractAttachmentFromEML ", 124, "Disk full"),
            std::string("Disk full\r\nin Quillnest2021/08/31.modEML.ExtractAttachmentFromEML at line 124\r\r"
                        "Please email screenshot of this message to ") +
                kSupportAddress);
  // With an empty description the text opens straight with the CRLF and the location.
  EXPECT_EQ(BuildErrorReportText("in X.Y ", 100, "").rfind("\r\nin X.Y at line 100\r\r", 0), 0u);
}

// The recorder catches the reports made while it lives; a report carries the title "Application
// Error" and the same text BuildErrorReportText gives.
TEST(ErrorReport, GoesToTheInstalledReporterWithItsTitle) {
  test::ReportRecorder recorder;
  ErrorReport("in A.B ", 102, "boom");
  ASSERT_EQ(recorder.texts().size(), 1u);
  EXPECT_EQ(recorder.titles()[0], "Application Error");
  EXPECT_EQ(recorder.texts()[0], BuildErrorReportText("in A.B ", 102, "boom"));
}

// A thread's own reporter takes that thread's reports only while it exists. The thread started
// after the worker ended falls back to the process-wide recorder, and because the threads are
// joined one after another the recorder sees the main thread's report first.
TEST(ErrorReport, AThreadsOwnReporterTakesOnlyThatThreadsReports) {
  test::ReportRecorder recorder;
  std::vector<std::string> kept;
  std::thread worker([&kept] {
    const ThreadErrorReporter own([&kept](const FailureReport& report) { kept.push_back(report.description); });
    ErrorReport("in A.B ", 104, "on the worker");
  });
  worker.join();
  ErrorReport("in A.B ", 106, "on the main thread");
  std::thread after([] { ErrorReport("in A.B ", 108, "on a thread whose own reporter is gone"); });
  after.join();

  EXPECT_EQ(kept, std::vector<std::string>{"on the worker"});
  ASSERT_EQ(recorder.reports().size(), 2u);
  EXPECT_EQ(recorder.reports()[0].description, "on the main thread");
  EXPECT_EQ(recorder.reports()[1].description, "on a thread whose own reporter is gone");
}

// A reporter made with nullptr inside another one sends reports to the process-wide reporter for
// its scope only; once it ends, the outer thread reporter takes them again.
TEST(ErrorReport, AnEmptyInnerThreadReporterPassesToTheProcessWideOneUntilItEnds) {
  test::ReportRecorder recorder;
  std::vector<std::string> kept;
  std::thread worker([&kept] {
    const ThreadErrorReporter own([&kept](const FailureReport& report) { kept.push_back(report.description); });
    ErrorReport("in A.B ", 104, "kept before");
    {
      const ThreadErrorReporter direct(nullptr);
      ErrorReport("in A.B ", 106, "passed on");
    }
    ErrorReport("in A.B ", 108, "kept after");
  });
  worker.join();

  EXPECT_EQ(kept, (std::vector<std::string>{"kept before", "kept after"}));
  ASSERT_EQ(recorder.reports().size(), 1u);
  EXPECT_EQ(recorder.reports()[0].description, "passed on");
}
// Run returns false and reports when its statement throws, and the trap goes on with the next
// statement. Trace: row 1 throws before pushing, then 10 is pushed; row 2 pushes 2 and throws,
// then 20; row 3 throws, then 30. That gives 10, 2, 20, 30 and three reports.
TEST(StatementTrap, ReportsEachFailingStatementWithItsNumberAndGoesOn) {
  test::ReportRecorder recorder;
  StatementTrap trap("in Quillnest2021/08/31.Form1.PushButton2_Click ");
  std::vector<int> ran;
  for (int row = 1; row <= 3; ++row) {
    EXPECT_FALSE(trap.Run(104, [&] {
      if (row != 2) {
        throw std::runtime_error("cannot read row " + std::to_string(row));
      }
      ran.push_back(row);
      throw std::out_of_range("row 2 read, caption failed");
    }));
    EXPECT_TRUE(trap.Run(106, [&] { ran.push_back(row * 10); }));
  }
  EXPECT_EQ(ran, (std::vector<int>{10, 2, 20, 30}));
  ASSERT_EQ(recorder.texts().size(), 3u);
  EXPECT_EQ(recorder.texts()[0],
            BuildErrorReportText("in Quillnest2021/08/31.Form1.PushButton2_Click ", 104, "cannot read row 1"));
  // The 26 characters are the whole description, so a report also begins with the message of a
  // std::out_of_range, not only of a std::runtime_error.
  EXPECT_EQ(recorder.texts()[1].substr(0, 26), "row 2 read, caption failed");
}

} // namespace
} // namespace pw::common
