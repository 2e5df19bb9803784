#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pw::extract {

/// One output file being written. Content goes to a file without a name (or
/// a hidden temporary name where the file system cannot make unnamed files)
/// in the folder of the wanted path, and appears under its final name only
/// when `Publish` succeeds, so a crash, a full disk or a closed window never
/// leaves a truncated file under an attachment's name. Publishing never
/// replaces anything: a taken name moves on to the next free numbered name.
class OutputFile {
public:
  /// Opens the unnamed file in the folder of `wantedPath`. Throws
  /// common::Error naming the folder when it cannot be created there.
  explicit OutputFile(std::string wantedPath);
  /// Drops the content unless it was published.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Appends bytes (buffered, written in large blocks). Throws common::Error
  /// naming the wanted path when the write fails (full disk, I/O error).
  void Write(std::string_view bytes);

  /// Writes out what is buffered and gives the file its final name: the
  /// wanted path, or the first free variant SetNewAttachnentName gives,
  /// created exclusively. Returns the path it was published under. Throws
  /// common::Error when it cannot be published; nothing is left behind then.
  std::string Publish();

  /// Bytes written so far (buffered ones included).
  std::uint64_t size() const { return m_size; }

  /// The path this file was asked to be published under.
  const std::string& wantedPath() const { return m_wantedPath; }

private:
  void WriteOut(std::string_view bytes);
  void FlushBuffer();

  std::string m_wantedPath;
  std::string m_tempPath; ///< empty for an unnamed file
  int m_fd = -1;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_buffered = 0;
  std::uint64_t m_size = 0;
  bool m_published = false;
};

/// Writes `bytes` as one new output file: the convenience form of
/// OutputFile for content already in memory. Returns the published path.
std::string WriteNewOutputFile(const std::string& wantedPath, std::string_view bytes);

} // namespace pw::extract
