// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/path_helpers.h"

namespace pw::extract::output {

/// Longest file-name component written, in bytes. Linux allows 255 bytes;
/// NTFS, exFAT and FAT allow 255 UTF-16 code units, and valid UTF-8 never
/// takes fewer bytes than UTF-16 takes code units, so a component within
/// this limit fits both, with room for the number that SetNewAttachnentName
/// may insert.
inline constexpr std::size_t kMaxComponentBytes = 240;

/// Makes one file-name component (taken from a message, so hostile) valid
/// on every file system an output folder may live on, Windows ones
/// included, whatever the platform:
/// - text that is not valid UTF-8 is read as header bytes without a charset
///   are (Raw8BitToUtf8: windows-1252, a cut last character as U+FFFD);
/// - separators, control characters, DEL and `: * ? " < > |` become "_";
/// - "." and ".." become "_" and "__", the empty name "_";
/// - a name longer than kMaxComponentBytes is shortened at a character
///   boundary, keeping its extension;
/// - trailing dots and blanks (Windows drops them) become "_";
/// - a Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9,
///   LPT1-LPT9, also with the superscript digits 1-3, in any case, followed
///   by blanks or an extension or not) gets a leading "_", and so does a
///   name that becomes one when a number is inserted before its extension
///   ("com.txt" -> "com1.txt").
/// A valid name is returned unchanged, so the function can be applied twice.
std::string SanitizeFileName(std::string_view name);

/// What BuildAttachmentFileName keeps of a long message name at least.
inline constexpr std::size_t kKeptMessageBytes = 32;

/// The file name of one attachment: `messageStem` (the message's file name
/// without extension), "_", the ordinal and "_" when there is one, and
/// `attachmentName`, made valid as by SanitizeFileName. When it is too long
/// the message part is shortened first (down to kKeptMessageBytes); only
/// when the attachment's own name does not fit beside that is it shortened
/// too, keeping its extension. The ordinal is always kept whole.
/// The result is valid as it is: join it to the folder with
/// common::JoinPath, without sanitising it again.
std::string BuildAttachmentFileName(std::string_view messageStem, std::optional<long long> ordinal,
                                    std::string_view attachmentName);

/// The output path of one file: the output-folder text, a separator when the
/// text does not end in one, and the sanitised component.
std::string BuildOutputPath(const std::string& folderText, std::string_view component,
                            common::PathStyle style = common::kNativeStyle);

/// The path to write an attachment to: `wanted` itself when nothing exists
/// there, otherwise the first free variant with a number inserted before the
/// extension of the last path component ("x_a.pdf" -> "x_a1.pdf", "x_a2.pdf",
/// ...; gaps are filled). A last component without an extension gets the
/// number at its end. Never throws.
std::string SetNewAttachnentName(const std::string& wanted, common::PathStyle style = common::kNativeStyle);

/// The extension of the last path component: from its last "." to the end,
/// with the dot when `withDot` is true. Without a dot: the empty text when
/// `withDot` is true, the whole text when it is false.
std::string GetExtension(const std::string& text, bool withDot, common::PathStyle style = common::kNativeStyle);

} // namespace pw::extract::output
