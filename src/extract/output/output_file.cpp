// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include "common/error.h"
#include "common/file_io.h"
#include "extract/output/background_writer.h"
#include "extract/output/output_name.h"
#include "extract/output/sha256.h"

namespace pw::extract::output {

namespace {

// Written in the writing thread's block size, here too.
constexpr std::size_t kBufferBytes = BackgroundWriter::kWriteBlockBytes;

common::Error WriteError(const std::string& path, int error) {
  errno = error;
  return common::ErrnoError("Cannot write", path);
}

std::string FolderOf(const std::string& path) {
  const auto sep = path.rfind('/');
  if (sep == std::string::npos) {
    return ".";
  }
  return sep == 0 ? "/" : path.substr(0, sep);
}

/// True for errors that say the output folder itself is gone, read-only or
/// closed to us: every later file would fail the same way.
bool FolderFailed(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
  case EACCES:
  case EROFS:
  case ESTALE:
  case ENODEV:
  case ENXIO:
  case EIO:
    return true;
  default: // a full disk, no descriptors left: a later file may still work
    return false;
  }
}

common::OutputFolderFailure FolderFailure(const std::string& folder) {
  return common::OutputFolderFailure("The output folder " + folder + " cannot be written: " + std::strerror(errno),
                                     folder);
}

/// Why no file can be made in `folder` (errno); a failed folder stops the run.
[[noreturn]] void ThrowCreateError(const std::string& folder) {
  if (FolderFailed(errno) || errno == EPERM) {
    throw FolderFailure(folder);
  }
  throw common::ErrnoError("Cannot create a file in", folder);
}

/// Why a finished file cannot get its name `target` (errno); a folder
/// removed or made read-only since the file was opened stops the run.
[[noreturn]] void ThrowPublishError(const std::string& target) {
  if (FolderFailed(errno)) {
    throw FolderFailure(FolderOf(target));
  }
  throw common::ErrnoError("Cannot save", target);
}

/// True when both texts name one folder (also written differently).
bool SameFolder(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

/// Links the unnamed file `fd` to `target`; fails with EEXIST when taken.
int LinkUnnamed(int fd, const std::string& target) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    return ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
  }
  return -1;
}

/// The file system cannot do this kind of publishing (FUSE drivers answer
/// EINVAL to a rename that must not replace; FAT has no hard links).
bool RefusedHere(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

} // namespace

OutputFile::OutputFile(std::string wantedPath, Writing writing)
    : m_wantedPath(std::move(wantedPath)), m_writing(writing) {
  const std::string folder = FolderOf(m_wantedPath);
#ifdef O_TMPFILE
  m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
#endif
  if (m_fd < 0) {
    // No unnamed files here: a hidden temporary name, removed on failure
    // and, recorded, on an interruption.
    std::string pattern = folder + "/.parcelwick-XXXXXX";
    TemporaryNames::Edit edit(m_names);
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
      ThrowCreateError(folder);
    }
    edit.SetTemporary(pattern);
    ::fchmod(m_fd, 0644);
    m_tempPath = std::move(pattern);
  }
}

OutputFile::~OutputFile() { DropContent(); }

void OutputFile::DropContent() noexcept {
  m_writer.reset(); // joins the thread before its descriptor closes
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_tempPath.empty()) {
    TemporaryNames::Edit edit(m_names);
    ::unlink(m_tempPath.c_str());
    edit.SetTemporary({});
    m_tempPath.clear();
  }
  m_buffered = 0;
  m_size = 0;
  m_writeError = 0;
}

void OutputFile::ThrowIfUnwritable() const {
  if (m_fd < 0) {
    throw common::Error("Cannot write " + m_wantedPath + ": its content went to another file", m_wantedPath);
  }
  if (m_writeError != 0) {
    throw WriteError(m_wantedPath, m_writeError);
  }
}

void OutputFile::FailWrite(int error) {
  m_writeError = error;
  throw WriteError(m_wantedPath, error);
}

void OutputFile::WriteOut(std::string_view bytes) {
  if (m_hash) {
    m_hash->Update(bytes);
  }
  if (const int error = common::WriteAll(m_fd, bytes.data(), bytes.size())) {
    FailWrite(error);
  }
}

char* OutputFile::Buffer() {
  if (m_writer) {
    return m_writer->block();
  }
  if (!m_buffer) {
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  }
  return m_buffer.get();
}

void OutputFile::FlushBuffer() {
  const std::size_t buffered = std::exchange(m_buffered, 0);
  if (buffered == 0) {
    return;
  }
  if (!m_writer) {
    WriteOut(std::string_view(m_buffer.get(), buffered));
  } else if (const int error = m_writer->Hand(buffered)) {
    FailWrite(error);
  }
}

void OutputFile::StartBackgroundWriting() {
  try {
    m_writer = std::make_unique<BackgroundWriter>(m_fd, m_hash.get());
  } catch (const std::system_error&) {
    return; // no thread to be had: the caller's thread goes on writing
  }
  if (m_buffered > 0) {
    std::memcpy(m_writer->block(), m_buffer.get(), m_buffered);
  }
  m_buffer.reset();
}

void OutputFile::FinishWrites() {
  ThrowIfUnwritable();
  FlushBuffer();
  m_buffer.reset();
  if (m_writer) {
    const int error = m_writer->Wait();
    m_writer.reset(); // nothing more to write: the thread ends here
    if (error != 0) {
      FailWrite(error);
    }
  }
}

void OutputFile::HashContent() {
  if (m_buffered > 0 || m_writer) {
    FinishWrites(); // what came before stays out of the digest
  }
  m_hash = std::make_unique<Sha256>();
  m_digest.reset();
}

std::optional<std::string> OutputFile::ContentSha256() {
  if (m_hash) {
    FinishWrites(); // the bytes are hashed as they are written out
    m_digest = m_hash->Hex();
    m_hash.reset();
  }
  return m_digest;
}

void OutputFile::SetModificationTime(std::chrono::sys_seconds when) {
  if (m_published) {
    throw common::Error("Cannot set the modification time of " + m_wantedPath + ": already published", m_wantedPath);
  }
  using Seconds = std::chrono::sys_seconds::rep;
  if constexpr (sizeof(std::time_t) < sizeof(Seconds)) {
    const Seconds seconds = when.time_since_epoch().count();
    if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max()) {
      throw common::Error("Cannot give " + m_wantedPath + " the modification time " + std::to_string(seconds) +
                              " s from 1970: this system's times do not reach it",
                          m_wantedPath);
    }
  }
  m_modified = when;
}

void OutputFile::ApplyModificationTime() {
  if (!m_modified) {
    return;
  }
  // On the open file, so whatever name it has now or gets next: the time
  // is there before the final name is.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(m_modified->time_since_epoch().count()), 0}};
  if (::futimens(m_fd, times) != 0) {
    throw common::ErrnoError("Cannot set the modification time of", m_wantedPath);
  }
}

void OutputFile::Write(std::string_view bytes) {
  ThrowIfUnwritable();
  // A hashed file goes to a thread of its own also from a writing thread:
  // the thread hashes what it writes while the caller makes more bytes.
  if (!m_writer && m_size > kBackgroundFromBytes && (m_writing == Writing::MayUseThread || m_hash)) {
    StartBackgroundWriting();
  }
  m_size += bytes.size();
  // Whole pieces go straight to the file when nothing waits before them;
  // the writing thread gets copies (the caller's bytes do not stay).
  while (!m_writer && m_buffered == 0 && bytes.size() >= kBufferBytes) {
    WriteOut(bytes.substr(0, kBufferBytes));
    bytes.remove_prefix(kBufferBytes);
  }
  while (!bytes.empty()) {
    const std::size_t take = std::min(kBufferBytes - m_buffered, bytes.size());
    std::memcpy(Buffer() + m_buffered, bytes.data(), take);
    m_buffered += take;
    bytes.remove_prefix(take);
    if (m_buffered == kBufferBytes) {
      FlushBuffer();
    }
  }
}

std::string OutputFile::Publish() {
  if (m_published) {
    throw common::Error("Already published: " + m_wantedPath, m_wantedPath);
  }
  FinishWrites();
  ApplyModificationTime();
  std::string target = m_wantedPath;
  for (;;) {
    const int error = m_tempPath.empty() ? (LinkUnnamed(m_fd, target) == 0 ? 0 : errno) : PublishTemporary(target);
    if (error == 0) {
      break;
    }
    if (error != EEXIST) {
      errno = error;
      ThrowPublishError(target);
    }
    // Taken, perhaps by another run this very moment: the next free name.
    target = SetNewAttachnentName(m_wantedPath);
  }
  m_published = true;
  return target;
}

int OutputFile::PublishTemporary(const std::string& target) {
  {
    // One step that never replaces, and no second name left behind.
    TemporaryNames::Edit edit(m_names);
    if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      edit.SetTemporary({});
      m_tempPath.clear();
      return 0;
    }
    if (!RefusedHere(errno)) {
      return errno;
    }
    // Linking is as atomic as the rename (and there is no window in which
    // another program could slip a file in, as with a reservation), so a
    // file system with hard links but without that rename (ntfs-3g, older
    // kernels) gets a link.
    if (::link(m_tempPath.c_str(), target.c_str()) == 0) {
      ::unlink(m_tempPath.c_str());
      edit.SetTemporary({});
      m_tempPath.clear();
      return 0;
    }
    if (!RefusedHere(errno) && errno != EPERM) {
      return errno;
    }
  }
  // No hard links (FAT, exFAT): reserve the name, then move onto it.
  return MoveOntoReservation(target);
}

int OutputFile::MoveOntoReservation(const std::string& target) {
  // The reservation is made and filled (or removed) with the cleanup
  // signals held off: an interruption never finds it empty.
  TemporaryNames::Edit edit(m_names);
  const int reserved = ::open(target.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (reserved < 0) {
    return errno; // EEXIST: taken, also by a name differing only by case
  }
  struct stat mine {};
  if (::fstat(reserved, &mine) != 0) {
    const int error = errno;
    ::close(reserved);
    ::unlink(target.c_str());
    return error;
  }
  // The check runs while the reservation is open, so its inode number
  // cannot have gone to another file yet (FUSE drivers number the files
  // they hand out and never number two alike in one mount). The
  // reservation is closed before the move: FUSE keeps a replaced file that
  // is still open under a hidden name, and fusefat damages its folder
  // doing so. Another run never moves onto a name it did not reserve; the
  // check guards against anything that replaced the name since the create.
  int error = 0;
  struct stat now {};
  const bool stillMine = ::lstat(target.c_str(), &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino;
  ::close(reserved);
  if (!stillMine) {
    error = EEXIST; // no longer ours: leave it, try the next name
  } else if (::rename(m_tempPath.c_str(), target.c_str()) == 0) {
    edit.SetTemporary({});
    m_tempPath.clear();
  } else {
    error = errno;
    ::unlink(target.c_str());
  }
  return error;
}

void OutputFile::TakeOver(OutputFile&& written) {
  if (&written == this) {
    return;
  }
  const std::string what = "Cannot take over " + written.m_wantedPath + " as " + m_wantedPath;
  if (m_published || written.m_published) {
    throw common::Error(what + ": already published");
  }
  if (!SameFolder(FolderOf(m_wantedPath), FolderOf(written.m_wantedPath))) {
    throw common::Error(what + ": not in the same folder");
  }
  written.FinishWrites();
  // Both files live in this folder, so linking written's file works here.
  DropContent();
  std::swap(m_fd, written.m_fd);
  std::swap(m_tempPath, written.m_tempPath);
  m_names.swap(written.m_names);
  std::swap(m_size, written.m_size);
  // The digest follows the content: this file's own one no longer fits it.
  m_hash = std::move(written.m_hash);
  m_digest = std::move(written.m_digest);
}

void FlushOutputFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Gone or unreadable: each file that could not be saved there was
    // reported already; what was published before reaches the disk by the
    // kernel's own write-back.
    return;
  }
  const int flushed = ::syncfs(fd);
  const int error = errno;
  ::close(fd);
  if (flushed != 0) {
    throw common::Error("Cannot write the files in " + folder + " out to the disk: " + std::strerror(error), folder);
  }
}

std::string WriteNewOutputFile(const std::string& wantedPath, std::string_view bytes) {
  OutputFile file(wantedPath);
  file.Write(bytes);
  return file.Publish();
}

} // namespace pw::extract::output
