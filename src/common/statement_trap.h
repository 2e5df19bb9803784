// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "common/error.h"
#include "common/error_report.h"

namespace pw::common {

/// Runs the numbered statements of one procedure. An exception thrown by a
/// statement becomes one error report naming the procedure's location and
/// the statement's number; the procedure then goes on with its next
/// statement, as every trapping procedure of the system does.
///
/// Statement numbers (`line`) only identify the statement in error reports,
/// which show them as "at line <n>": they are fixed per statement, so a
/// report reads the same from release to release and says which step
/// failed. They carry no other meaning; the code around them says what each
/// step does.
class StatementTrap {
public:
  /// `location` is the procedure's location string, one of those in
  /// common/report_locations.h.
  explicit StatementTrap(std::string location) : m_location(std::move(location)) {}

  /// Runs `statement`; returns true when it finished, false when it failed
  /// and was reported. An OutputFolderFailure is not a failure of this one
  /// statement: it passes on to the run, which stops.
  template <class Statement>
  bool Run(int line, Statement&& statement) const {
    try {
      std::forward<Statement>(statement)();
      return true;
    } catch (const OutputFolderFailure&) {
      throw;
    } catch (const Error& e) {
      Report(line, e.what(), e.path());
    } catch (const std::exception& e) {
      Report(line, e.what());
    } catch (...) {
      // Something that is no exception class carries no text; the report
      // still says where it came from.
      Report(line, "Unknown error");
    }
    return false;
  }

  /// Reports a failure of statement `line` without running anything.
  void Report(int line, const std::string& description, const std::string& path = {}) const {
    ErrorReport(m_location, line, description, path);
  }

  const std::string& location() const { return m_location; }

private:
  std::string m_location;
};

} // namespace pw::common
