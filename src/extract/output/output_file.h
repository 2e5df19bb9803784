// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "extract/output/temporary_files.h"

namespace pw::extract::output {

class BackgroundWriter;
class Sha256;

/// One output file being written. Content goes to a file without a name (or
/// a hidden temporary name where the file system cannot make unnamed files)
/// in the folder of the wanted path, and appears under its final name only
/// when `Publish` succeeds, so a crash, a full disk or a closed window never
/// leaves a truncated file under an attachment's name. Publishing never
/// replaces anything: a taken name (also one that differs only by case on
/// a file system that ignores case) moves on to the next free numbered name.
/// A hidden temporary file, and the reservation of a final name where the
/// file system has no hard links, are recorded for RemoveTemporaryFiles.
/// Once a file has grown past kBackgroundFromBytes, its later writes go on
/// a thread of its own while the caller produces the next bytes; smaller
/// files, and content written in one piece (WriteNewOutputFile), are
/// written on the caller's thread, where a thread would overlap nothing.
/// A file whose content is hashed is hashed where it is written: a large
/// one on its thread, alongside the caller's decoding.
class OutputFile {
public:
  /// Writes to a file already larger than this go to a thread of its own.
  static constexpr std::uint64_t kBackgroundFromBytes = 1024 * 1024;

  /// Where the writes of a large file run.
  enum class Writing {
    MayUseThread,  ///< on a thread of the file's own once it is large
    CallersThread, ///< on the caller's (already a thread of its own), unless
                   ///< hashed: hashing a large file costs more than making
                   ///< its bytes, and a thread of the file's own runs it
                   ///< alongside (until ContentSha256, TakeOver or Publish)
  };

  /// Opens the unnamed file in the folder of `wantedPath`. Throws
  /// common::Error naming the folder when it cannot be created there.
  explicit OutputFile(std::string wantedPath, Writing writing = Writing::MayUseThread);
  /// Drops the content unless it was published; stops the writing thread
  /// first. Never throws.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Appends bytes (buffered, written in large blocks; `bytes` need not
  /// outlive the call). Throws common::Error naming the wanted path when a
  /// write fails (full disk, I/O error): a failure on the writing thread is
  /// thrown by the next Write or by Publish, and once a write failed every
  /// later Write and Publish throws it again, so a file missing a block is
  /// never published.
  void Write(std::string_view bytes);

  /// Writes out what is buffered, waits for every write, sets the
  /// modification time asked for (SetModificationTime), and only then gives
  /// the file its final name: the wanted path, or the first free variant
  /// SetNewAttachnentName gives, created exclusively. Returns the path it was
  /// published under. Throws common::Error when it cannot be published
  /// (also for a write that failed before, or a time that cannot be set);
  /// nothing is left behind then.
  ///
  /// An unnamed file is linked under the name (fails when it is taken). A
  /// hidden temporary file is renamed without replacing; where the file
  /// system cannot do that, linked; where it has no hard links either (FAT,
  /// exFAT), the final name is first reserved by creating it exclusively,
  /// and the finished file is moved onto it only while the name is still
  /// that reservation (same device and inode as the file this call made).
  std::string Publish();

  /// Writes out what is buffered and waits for every write, freeing the
  /// buffer: what Publish does first, done ahead, so that a parallel run's
  /// worker does the writing and its committer only the naming. Throws
  /// common::Error naming the wanted path when a write failed. Later
  /// writes are still taken.
  void FinishWrites();

  /// Makes this file's content exactly `written`'s, all it wrote, and drops
  /// this one's own: for content written ahead into an unnamed file of the
  /// output folder and published later under another name without copying.
  /// This object keeps its own wanted path and its own modification time,
  /// set or not (one set on `written` is dropped). `written` is left empty and
  /// unusable (its Write and Publish throw) and must not be published.
  /// Throws common::Error naming both paths, changing nothing, when
  /// `written` was opened for another folder or either file was published;
  /// throws `written`'s write error (naming its path) when its writes failed.
  void TakeOver(OutputFile&& written);

  /// Computes the SHA-256 of the content from here on, as the bytes are
  /// written out; call before the first Write (bytes written before are
  /// written out first, and not hashed). TakeOver brings the digest of the
  /// content taken over along, when that file hashed its own. Throws
  /// common::Error when OpenSSL cannot start a digest, or the write error
  /// of bytes written before.
  void HashContent();

  /// The SHA-256 of the content as lower-case hexadecimal, once writing is
  /// over: nothing when HashContent was not called (or the content taken
  /// over was not hashed). Writes out what is buffered and waits for every
  /// write first, and ends the digest: later writes are not in it. Throws
  /// common::Error naming the wanted path when a write failed (as Publish
  /// would), or when OpenSSL failed while hashing.
  std::optional<std::string> ContentSha256();

  /// The modification time the file is published with, set on the file
  /// after its last write and before it gets its name, so the file never
  /// shows under its name with another time. The access time is left as
  /// it is. Any time is taken: one before 1970 or far ahead is stored as
  /// well as the file system can (ext4 keeps 1901 to 2446, FAT 1980 to
  /// 2107 in steps of two seconds; outside, the kernel or the driver takes
  /// the nearest time it can hold). Throws common::Error naming the wanted
  /// path once the file was published, or for a time the system's time_t
  /// cannot hold (past 2038 where it has 32 bits).
  void SetModificationTime(std::chrono::sys_seconds when);

  /// Bytes written so far (buffered ones included).
  std::uint64_t size() const { return m_size; }

  /// The path this file was asked to be published under.
  const std::string& wantedPath() const { return m_wantedPath; }

private:
  void WriteOut(std::string_view bytes);
  char* Buffer();
  void FlushBuffer();
  void StartBackgroundWriting();
  void ThrowIfUnwritable() const;
  [[noreturn]] void FailWrite(int error);
  void DropContent() noexcept;
  void ApplyModificationTime();
  int PublishTemporary(const std::string& target);
  int MoveOntoReservation(const std::string& target);

  std::string m_wantedPath;
  std::string m_tempPath;                     ///< empty for an unnamed file
  TemporaryNames m_names;                     ///< m_tempPath and a reservation, for the cleanup on signals
  int m_fd = -1;                              ///< -1 once the content was taken over
  std::unique_ptr<char[]> m_buffer;           ///< while writing on the caller's thread
  std::unique_ptr<BackgroundWriter> m_writer; ///< once large: owns the buffers instead
  std::size_t m_buffered = 0;
  std::uint64_t m_size = 0;
  std::unique_ptr<Sha256> m_hash;                     ///< while the content is being hashed
  std::optional<std::string> m_digest;                ///< once the hash was asked for
  std::optional<std::chrono::sys_seconds> m_modified; ///< set on Publish
  int m_writeError = 0;                               ///< errno of the first failed write
  bool m_published = false;
  Writing m_writing = Writing::MayUseThread;
};

/// Writes everything written to the file system of `folder` out to its
/// disk (syncfs), so that files published before are on the disk when the
/// call returns, also on a stick pulled out right after. Throws
/// common::Error naming the folder when the flush fails (EIO: some file did
/// not reach the disk). A folder that can no longer be opened (gone in the
/// middle of a run) is left alone: its failures were reported by the files.
void FlushOutputFolder(const std::string& folder);

/// Writes `bytes` as one new output file: the convenience form of
/// OutputFile for content already in memory. Returns the published path.
std::string WriteNewOutputFile(const std::string& wantedPath, std::string_view bytes);

} // namespace pw::extract::output
