// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/path_helpers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "common/file_io.h"

namespace pw::common {

namespace {

/// Replaces every pair `sep sep` with one `sep`, scanning left to right over
/// non-overlapping pairs (so four in a row become two).
std::string HalveDoubledSeparators(const std::string& text, char sep) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Four separators in a row: the first is copied and the second skipped, then the third copied
    // and the fourth skipped, leaving two; three in a row also leave two.
    if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep) {
      ++i;
    }
  }
  return out;
}

std::string CollapseSeparatorRuns(const std::string& text, char sep) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The test looks at the last character written, not read, so a run of any length becomes one:
    // "//a///b" gives "/a/b".
    if (c == sep && !out.empty() && out.back() == sep) {
      continue;
    }
    out += c;
  }
  return out;
}

/// What a file that is not a regular one is, for the report.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a folder";
  }
  if (S_ISFIFO(mode)) {
    return "a named pipe";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  return "of an unknown kind";
}

Error NotARegularFile(const std::string& path, mode_t mode) {
  return Error("Cannot open " + path + ": not a regular file (" + KindOf(mode) + ")", path);
}

} // namespace

char Separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string StripExtension(const std::string& name) {
  // A leading dot alone keeps the name whole; otherwise only the last dot cuts, so "a.b.c" gives
  // "a.b".
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return name;
  }
  return name.substr(0, dot);
}

std::string FileNameFromPath(const std::string& path, PathStyle style) {
  const auto sep = path.rfind(Separator(style));
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool IsFolderPath(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OpenedFile OpenRegularFile(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    throw ErrnoError("Cannot open", path);
  }
  // Opening a pipe waits for a writer, reading it for data that may never
  // come; a device may act on being opened at all.
  if (!S_ISREG(target.st_mode)) {
    throw NotARegularFile(path, target.st_mode);
  }
  OpenedFile opened;
  // O_NONBLOCK lets open return at once even if a pipe was swapped in after the stat; O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  opened.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (opened.fd.get() < 0) {
    throw ErrnoError("Cannot open", path);
  }
  // fstat examines the opened descriptor itself, so what was checked is what will be read.
  if (::fstat(opened.fd.get(), &opened.info) != 0) {
    throw ErrnoError("Cannot open", path);
  }
  if (!S_ISREG(opened.info.st_mode)) {
    throw NotARegularFile(path, opened.info.st_mode);
  }
  // Blocking is switched back on so that later reads wait for data as usual instead of failing
  // with EAGAIN.
  const int flags = ::fcntl(opened.fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw ErrnoError("Cannot open", path);
  }
  return opened;
}

FileContent ReadWholeFile(const std::string& path) {
  FileContent result;
  // lstat finds a dangling link, so such a path reaches OpenRegularFile and throws instead of
  // reading as Missing.
  if (!PathExists(path)) {
    return result;
  }
  const OpenedFile file = OpenRegularFile(path);
  const int fd = file.fd.get();
  std::string bytes;
  // The buffer starts at the size fstat reported; a zero size starts it empty, so the first turn
  // grows it by 65536.
  bytes.resize(file.info.st_size > 0 ? static_cast<std::size_t>(file.info.st_size) : 0);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // Grow for files whose size was unknown or changed while reading.
      bytes.resize(bytes.size() + 65536);
    }
    const std::size_t wanted = bytes.size() - filled;
    const ssize_t got = ReadAll(fd, bytes.data() + filled, wanted);
    if (got < 0) {
      throw ErrnoError("Cannot read", path);
    }
    filled += static_cast<std::size_t>(got);
    // A short read marks the end; a full one may leave more, so the loop grows and reads again.
    // Example: a 10-byte file fills 10, grows to 65546, reads 0 and stops at 10.
    if (static_cast<std::size_t>(got) < wanted) {
      break;
    }
  }
  bytes.resize(filled);
  if (bytes.empty()) {
    result.kind = FileContent::Kind::Empty;
    return result;
  }
  result.kind = FileContent::Kind::Content;
  result.bytes = std::move(bytes);
  return result;
}

void WriteWholeFile(const std::string& bytes, const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    throw ErrnoError("Cannot create", path);
  }
  // WriteAll returns the error number, which is put back into errno so that ErrnoError can
  // describe it.
  if (const int error = WriteAll(fd.get(), bytes.data(), bytes.size())) {
    errno = error;
    throw ErrnoError("Cannot write", path);
  }
  // The result of close is checked because some file systems report a failed write only when the
  // file is closed.
  if (::close(fd.release()) != 0) {
    throw ErrnoError("Cannot write", path);
  }
}

std::string NormalizeFolderPath(const std::string& path, PathStyle style) {
  const char sep = Separator(style);
  if (style == PathStyle::Posix) {
    return CollapseSeparatorRuns(path, sep);
  }
  if (path.empty() || path[0] != sep) {
    return HalveDoubledSeparators(path, sep);
  }
  // k skips the whole leading run and exactly two separators go back in front, so three leading
  // backslashes become two and a UNC prefix survives.
  std::size_t k = 1;
  while (k < path.size() && path[k] == sep) {
    ++k;
  }
  return std::string(2, sep) + HalveDoubledSeparators(path.substr(k), sep);
}

std::string JoinPath(const std::string& folder, const std::string& name, PathStyle style) {
  // Example: folder "/tmp/" and name "x" give "/tmp/x", and an empty folder gives the name alone.
  if (folder.empty() || folder.back() == Separator(style)) {
    return folder + name;
  }
  return folder + Separator(style) + name;
}

} // namespace pw::common
