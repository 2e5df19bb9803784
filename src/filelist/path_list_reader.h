// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace pw::filelist {

/// Reads a list of paths, one per record, from a file or standard input, a
/// buffer at a time, so a list of millions of paths is never held whole.
/// Records end at `separator` (a newline, or NUL for lists written by
/// `find -print0`); the last may lack it. Empty records are skipped. Nothing
/// else is removed: a CR before the newline stays part of the path, as a
/// file name may end in CR.
class PathListReader {
public:
  /// Opens `source`, "-" meaning standard input (read, never closed). Throws
  /// common::Error naming the file when it cannot be opened.
  PathListReader(const std::string& source, char separator);

  /// The next path; nothing at the end of the list. Throws common::Error
  /// naming the list when reading fails (the list then ends).
  std::optional<std::string> Next();

  /// True when the list is a regular file, which can be read a second time.
  bool IsRegularFile() const { return m_regularFile; }

private:
  /// Reads more bytes into the buffer; false at the end.
  bool Fill();

  std::string m_source;
  char m_separator;
  common::UniqueFd m_owned;
  int m_fd = -1;
  bool m_regularFile = false;
  bool m_ended = false;
  std::vector<char> m_buffer;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
};

} // namespace pw::filelist
