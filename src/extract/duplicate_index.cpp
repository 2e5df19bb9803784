// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/duplicate_index.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "common/file_io.h"
#include "common/path_helpers.h"
#include "extract/output/sha256.h"

namespace pw::extract {

namespace {

/// The pieces an old file is hashed in.
constexpr std::size_t kReadBytes = 256 * 1024;

std::int64_t ModifiedNanoseconds(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

} // namespace

DuplicateIndex::DuplicateIndex(std::string folder) : m_folder(std::move(folder)) {
  std::error_code error;
  // Subfolders too (an --into run fills them); links are not followed, so
  // nothing outside the folder is ever taken for one of its files.
  std::filesystem::recursive_directory_iterator entry(m_folder, error);
  if (error) {
    throw common::Error("Cannot list the output folder " + m_folder + ": " + error.message(), m_folder);
  }
  for (; entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    if (error) {
      break; // a folder that vanished or cannot be read: what was listed stands
    }
    const std::string name = entry->path().filename().string();
    // Hidden files are the index and the temporary files of runs.
    if (name.empty() || name[0] == '.') {
      entry.disable_recursion_pending();
      continue;
    }
    struct stat info = {};
    if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    const std::string relative = entry->path().lexically_relative(m_folder).generic_string();
    m_files[relative] = {static_cast<std::uint64_t>(info.st_size), ModifiedNanoseconds(info), {}};
  }
  ReadIndexFile();
  for (const auto& [name, known] : m_files) {
    if (known.sha256.empty()) {
      m_unhashedBySize.emplace(known.size, name);
    }
  }
}

void DuplicateIndex::ReadIndexFile() {
  std::ifstream index(common::JoinPath(m_folder, kIndexFileName));
  std::string line;
  // "<size> <modified> <sha256> <name>": a digest counts only while the
  // file still has that size and time.
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    Entry known;
    std::string name;
    if (!(fields >> known.size >> known.modified >> known.sha256) || fields.get() != ' ' ||
        !std::getline(fields, name) || known.sha256.size() != 64) {
      continue;
    }
    const auto file = m_files.find(name);
    if (file != m_files.end() && file->second.size == known.size && file->second.modified == known.modified) {
      file->second.sha256 = known.sha256;
      m_byDigest.emplace(std::make_pair(known.size, known.sha256), name);
    }
  }
}

bool DuplicateIndex::Hash(const std::string& name, Entry& entry) const {
  try {
    const common::OpenedFile file = common::OpenRegularFile(common::JoinPath(m_folder, name));
    output::Sha256 hash;
    auto block = std::make_unique_for_overwrite<char[]>(kReadBytes);
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t got = common::ReadAll(file.fd.get(), block.get(), kReadBytes);
      if (got < 0) {
        return false;
      }
      hash.Update(std::string_view(block.get(), static_cast<std::size_t>(got)));
      total += static_cast<std::uint64_t>(got);
      if (static_cast<std::size_t>(got) < kReadBytes) {
        break;
      }
    }
    if (total != entry.size) {
      return false; // changed while the run looked at it
    }
    entry.sha256 = hash.Hex();
    return true;
  } catch (const common::Error&) {
    return false; // gone or unreadable: no duplicate of anything
  }
}

std::optional<std::string> DuplicateIndex::Find(std::uint64_t size, const std::string& sha256) {
  // Only old files never hashed are read; each at most once.
  const auto [from, to] = m_unhashedBySize.equal_range(size);
  for (auto it = from; it != to; ++it) {
    Entry& entry = m_files.at(it->second);
    if (Hash(it->second, entry)) {
      m_byDigest.emplace(std::make_pair(size, entry.sha256), it->second);
    }
  }
  m_unhashedBySize.erase(from, to);
  const auto found = m_byDigest.find({size, sha256});
  if (found == m_byDigest.end()) {
    return std::nullopt;
  }
  return found->second;
}

void DuplicateIndex::Add(std::uint64_t size, const std::string& sha256, const std::string& name) {
  struct stat info = {};
  const std::int64_t modified =
      ::stat(common::JoinPath(m_folder, name).c_str(), &info) == 0 ? ModifiedNanoseconds(info) : 0;
  m_files[name] = {size, modified, sha256};
  m_byDigest.emplace(std::make_pair(size, sha256), name);
}

void DuplicateIndex::Save() const {
  const std::string path = common::JoinPath(m_folder, kIndexFileName);
  // A name of its own: two runs into one folder never write one file.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    throw common::ErrnoError("Cannot write the duplicate index", path);
  }
  std::ostringstream text;
  for (const auto& [name, entry] : m_files) {
    if (!entry.sha256.empty() && name.find('\n') == std::string::npos) {
      text << entry.size << ' ' << entry.modified << ' ' << entry.sha256 << ' ' << name << '\n';
    }
  }
  const std::string bytes = text.str();
  const int writeError = common::WriteAll(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (writeError != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    if (writeError != 0) {
      errno = writeError;
    }
    const common::Error error = common::ErrnoError("Cannot write the duplicate index", path);
    std::remove(temporary.c_str());
    throw error;
  }
}

} // namespace pw::extract
