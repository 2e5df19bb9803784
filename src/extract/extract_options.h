// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pw::extract {

/// Where a saved file's modification time comes from.
enum class FileTimes {
  Now,     ///< the time it is written
  Message, ///< the message's Date
};

/// What a run does beyond saving every attachment under today's names.
/// The defaults are exactly the plain run: a front end that sets nothing
/// gets the same names and the same bytes.
struct ExtractOptions {
  std::string reportPath;               ///< manifest (.csv or .jsonl); empty: none
  bool dedupe = false;                  ///< bytes saved already are not written again
  bool listOnly = false;                ///< print what would be saved, write nothing
  FileTimes fileTimes = FileTimes::Now; ///< modification time of saved files
  bool skipInline = false;              ///< leave out inline images
  std::vector<std::string> only;        ///< name globs to keep; empty: all
  std::vector<std::string> exclude;     ///< name globs to leave out
  std::optional<std::uint64_t> minSize; ///< smaller attachments are left out
  std::optional<std::uint64_t> maxSize; ///< larger attachments are left out
  std::string nameTemplate;             ///< output names; empty: today's
  std::string intoTemplate;             ///< subfolders; empty: none
  bool recurse = false;                 ///< also the attachments of attached messages
  bool createOutput = false;            ///< create a missing output folder

  /// True when every saved file's SHA-256 is wanted (for the manifest or
  /// to find duplicates).
  bool NeedsHashes() const { return !reportPath.empty() || dedupe; }
};

} // namespace pw::extract
