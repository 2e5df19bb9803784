// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <sys/stat.h>

#include "common/unique_fd.h"

namespace pw::common {

/// Which separator rules a path text follows. `kNativeStyle` is the one of
/// the running system; the other form exists so that both can be tested.
enum class PathStyle {
  Windows, ///< "\" separates; a leading run of separators keeps two (UNC).
  Posix,   ///< "/" separates; every run of separators collapses to one.
};

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

/// The separator character of `style`.
char Separator(PathStyle style = kNativeStyle);

/// True when something (file, folder, link, even a dangling link) exists at
/// `path`. Never throws: any failure, the empty text included, reads false.
bool PathExists(const std::string& path);

/// The name without its last extension: everything before the last ".",
/// searched in the whole text. A name without a dot, or whose only dot is its
/// first character, comes back unchanged ("report.pdf" -> "report",
/// ".profile" -> ".profile", "a." -> "a").
std::string StripExtension(const std::string& name);

/// Everything after the last separator; the whole text without one, the
/// empty text for a path that ends in one.
std::string FileNameFromPath(const std::string& path, PathStyle style = kNativeStyle);

/// True for an existing folder (or a link to one); false for anything else,
/// also when the path cannot be examined (missing, bad name). Never throws.
bool IsFolderPath(const std::string& path);

/// A file opened for reading, with what `fstat` said of it.
struct OpenedFile {
  UniqueFd fd;
  struct stat info {};
};

/// Opens `path` (links followed) for reading when it leads to a regular
/// file. Never waits: a named pipe, socket, device or folder is refused
/// before it is opened, and the file is opened without blocking and examined
/// again, so one swapped in meanwhile is refused too. The descriptor reads
/// in the usual blocking way. Throws Error "Cannot open <path>: <reason>"
/// ("not a regular file (a named pipe)", "No such file or directory", ...).
OpenedFile OpenRegularFile(const std::string& path);

/// What `ReadWholeFile` found.
struct FileContent {
  enum class Kind {
    Missing, ///< nothing at the path, or it cannot be examined
    Empty,   ///< the file has zero length
    Content, ///< `bytes` holds every byte of the file
  };
  Kind kind = Kind::Missing;
  std::string bytes;
};

/// Reads a whole file byte for byte (a byte-order mark stays in the text).
/// Nothing at the path gives Kind::Missing. Throws Error when what is there
/// cannot be read, or is no regular file (OpenRegularFile).
FileContent ReadWholeFile(const std::string& path);

/// Writes `bytes` to `path` exactly as given, nothing added, replacing an
/// existing file. Throws Error naming the path when it cannot be written.
void WriteWholeFile(const std::string& bytes, const std::string& path);

/// Tidies a path built from a folder, a separator and a file name. Windows
/// form: a leading run of "\" becomes exactly two, elsewhere every "\\"
/// becomes "\" in one left-to-right pass. POSIX form: every run of "/"
/// (the leading one included) becomes one "/".
std::string NormalizeFolderPath(const std::string& path, PathStyle style = kNativeStyle);

/// `folder` and `name` joined with one separator: none is added when the
/// folder text is empty or already ends in one.
std::string JoinPath(const std::string& folder, const std::string& name, PathStyle style = kNativeStyle);

} // namespace pw::common
