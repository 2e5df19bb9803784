// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace pw::common {

/// The error of one failed statement inside the core. Its text is what the
/// error report shows as the description, so it names what failed and where
/// (for example the path that could not be written). When the failure is
/// about one file or folder, `path()` names it too, so a front end can put
/// it first ("tool: PATH: what failed").
class Error : public std::runtime_error {
public:
  explicit Error(const std::string& description) : std::runtime_error(description) {}
  Error(const std::string& description, std::string path) : std::runtime_error(description), m_path(std::move(path)) {}

  /// The file or folder that failed; empty when the failure has none.
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

/// The output folder itself can no longer be written (gone, read-only,
/// permission taken away): every later attachment would fail the same way,
/// so the run stops with one report instead of one per attachment.
class OutputFolderFailure : public Error {
public:
  using Error::Error;
};

/// An Error built from the current `errno`: "<what>: <strerror(errno)>".
Error ErrnoError(const std::string& what);

/// An Error about `path` built from the current `errno`:
/// "<action> <path>: <strerror(errno)>", with `path()` set.
Error ErrnoError(const std::string& action, const std::string& path);

} // namespace pw::common
