// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/manifest.h"

namespace pw::extract {

/// What an earlier run's manifest says is done: the message files (and
/// messages of containers) with a `done` record, each with the stamp the
/// file had then. A file whose size or modification time changed since is
/// no longer done. The output folder is not looked at: the manifest is
/// trusted. Each done record is kept as 16 bytes of a digest of its path,
/// number and stamp, so a million of them take 16 MB.
class ResumeState {
public:
  /// Reads the manifest at `path` (CSV or JSON Lines, by its extension);
  /// none there: nothing is done. A last record cut short by a stopped run
  /// is cut off the file, so records appended after it start on a line of
  /// their own. Throws common::Error naming the path when the file cannot be
  /// read or cut, when a record before the last cannot be read, or when a
  /// CSV manifest's columns are not those this version writes.
  static ResumeState Load(const std::string& path);

  /// Whether the message `number` of the file at `path` (0: the whole
  /// file) is done and the file still has the stamp it had then. Looks at
  /// the file.
  bool IsDone(const std::string& path, std::uint64_t number = 0) const;

  /// How many different done records were read.
  std::size_t DoneCount() const { return m_done.size(); }
  /// Whether Load cut a damaged last record off the manifest.
  bool CutLastRecord() const { return m_cutLastRecord; }

  /// The first 128 bits of the SHA-256 of a path, number and stamp.
  using Fingerprint = std::array<std::uint64_t, 2>;

  /// What a record says about a message file: a done record, or another.
  struct RecordFacts {
    std::string message;
    std::uint64_t number = 0;
    std::string status;
    std::optional<FileStamp> stamp;
  };

private:
  void Take(const RecordFacts& facts);

  std::vector<Fingerprint> m_done; ///< sorted once loaded
  bool m_cutLastRecord = false;
  bool m_jsonLines = false; ///< read from JSON Lines, where paths that are not UTF-8 were changed
};

/// The fields of one CSV record (RFC 4180: quoted fields may hold commas,
/// doubled quotes and line breaks), given without its line end; nothing
/// when it is not well formed.
std::optional<std::vector<std::string>> SplitCsvRecord(std::string_view record);

} // namespace pw::extract
