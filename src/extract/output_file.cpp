#include "extract/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "extract/naming.h"

namespace pw::extract {

namespace {

// 64 KiB writes: larger ones make ext4 put the data in large page-cache
// folios, which measured several times slower to fill (bench/extract_large_attachment.py).
constexpr std::size_t kBufferBytes = 64 * 1024;

std::string FolderOf(const std::string& path) {
  const auto sep = path.rfind('/');
  if (sep == std::string::npos) {
    return ".";
  }
  return sep == 0 ? "/" : path.substr(0, sep);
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

} // namespace

OutputFile::OutputFile(std::string wantedPath) : m_wantedPath(std::move(wantedPath)) {
  const std::string folder = FolderOf(m_wantedPath);
#ifdef O_TMPFILE
  m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
#endif
  if (m_fd < 0) {
    // No unnamed files here: a hidden temporary name, removed on failure.
    std::string pattern = folder + "/.parcelwick-XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
      throw common::ErrnoError("Cannot create a file in " + folder);
    }
    ::fchmod(m_fd, 0644);
    m_tempPath = std::move(pattern);
  }
}

OutputFile::~OutputFile() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
  if (!m_tempPath.empty()) {
    ::unlink(m_tempPath.c_str());
  }
}

void OutputFile::WriteOut(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw common::ErrnoError("Cannot write " + m_wantedPath);
    }
    done += static_cast<std::size_t>(put);
  }
}

void OutputFile::FlushBuffer() {
  const std::size_t buffered = m_buffered;
  m_buffered = 0;
  WriteOut(std::string_view(m_buffer.get(), buffered));
}

void OutputFile::Write(std::string_view bytes) {
  m_size += bytes.size();
  // Whole pieces go straight to the file when nothing waits before them.
  while (m_buffered == 0 && bytes.size() >= kBufferBytes) {
    WriteOut(bytes.substr(0, kBufferBytes));
    bytes.remove_prefix(kBufferBytes);
  }
  if (bytes.empty()) {
    return;
  }
  if (!m_buffer) {
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  }
  while (!bytes.empty()) {
    const std::size_t room = kBufferBytes - m_buffered;
    const std::size_t take = std::min(room, bytes.size());
    std::memcpy(m_buffer.get() + m_buffered, bytes.data(), take);
    m_buffered += take;
    bytes.remove_prefix(take);
    if (m_buffered == kBufferBytes) {
      FlushBuffer();
    }
  }
}

std::string OutputFile::Publish() {
  if (m_published) {
    throw common::Error("Already published: " + m_wantedPath);
  }
  FlushBuffer();
  std::string target = m_wantedPath;
  for (;;) {
    const int linked = m_tempPath.empty() ? LinkUnnamed(m_fd, target)
                                          : ::link(m_tempPath.c_str(), target.c_str());
    if (linked == 0) {
      break;
    }
    if (errno != EEXIST) {
      throw common::ErrnoError("Cannot save " + target);
    }
    // Taken, perhaps by another run this very moment: the next free name.
    target = SetNewAttachnentName(m_wantedPath);
  }
  m_published = true;
  return target;
}

std::string WriteNewOutputFile(const std::string& wantedPath, std::string_view bytes) {
  OutputFile file(wantedPath);
  file.Write(bytes);
  return file.Publish();
}

} // namespace pw::extract
