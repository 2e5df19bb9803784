#pragma once

#include <string>
#include <string_view>

#include "common/path_helpers.h"

namespace pw::extract {

/// Longest file-name component written, in bytes: the file system's 255,
/// less room for the number that SetNewAttachnentName may insert.
inline constexpr std::size_t kMaxComponentBytes = 240;

/// Makes one file-name component (taken from a message, so hostile) safe to
/// join to the output folder: separators, control characters and characters
/// the file system refuses become "_", "." and ".." become "_" and "__", the
/// empty name becomes "_", and a name longer than kMaxComponentBytes is
/// shortened at a character boundary, keeping its extension.
std::string SanitizeFileName(std::string_view name, common::PathStyle style = common::kNativeStyle);

/// The output path of one file: the output-folder text, a separator when the
/// text does not end in one, and the sanitised component.
std::string BuildOutputPath(const std::string& folderText, std::string_view component,
                            common::PathStyle style = common::kNativeStyle);

} // namespace pw::extract
