// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace pw::extract {

/// The files of an output folder by their bytes, to find an attachment
/// saved already. The digests are kept in an index file in the folder
/// (kIndexFileName), so a later run does not hash the old files again; a
/// file the index does not know (or that changed since: another size or
/// modification time) is hashed only when an attachment of its very size
/// comes, so most old files are never read. The index is a cache: lost or
/// damaged, it is rebuilt the same way.
class DuplicateIndex {
public:
  /// The index file's name in the output folder (hidden).
  static constexpr const char* kIndexFileName = ".parcelwick-index";

  /// Lists the regular files of `folder` and its subfolders (hidden ones
  /// and links left out) and reads its index file, if any. Throws common::Error naming the folder when it
  /// cannot be listed.
  explicit DuplicateIndex(std::string folder);

  /// The path (relative to the folder, "/" between levels) of a file holding exactly the bytes of
  /// `size` and `sha256`, or nothing. Hashes the unhashed files of that
  /// size on the way; one that cannot be read is passed over.
  std::optional<std::string> Find(std::uint64_t size, const std::string& sha256);

  /// Records a file just saved under `name`, relative to the folder.
  void Add(std::uint64_t size, const std::string& sha256, const std::string& name);

  /// Writes the index file: to a temporary file of its own first, renamed over the
  /// old index, so it is never half written. Throws common::Error naming
  /// the index file when it cannot.
  void Save() const;

private:
  struct Entry {
    std::uint64_t size = 0;
    std::int64_t modified = 0; ///< nanoseconds since the epoch, to see a file changed
    std::string sha256;        ///< empty until hashed
  };

  void ReadIndexFile();
  bool Hash(const std::string& name, Entry& entry) const;

  std::string m_folder;
  std::map<std::string, Entry> m_files;                                    ///< by name in the folder
  std::multimap<std::uint64_t, std::string> m_unhashedBySize;              ///< names not hashed yet, by size
  std::map<std::pair<std::uint64_t, std::string>, std::string> m_byDigest; ///< (size, sha256) -> name
};

} // namespace pw::extract
