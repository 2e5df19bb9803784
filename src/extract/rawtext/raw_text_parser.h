#pragma once

#include <string>
#include <string_view>

#include "common/host.h"

namespace pw::extract::rawtext {

/// Recovers the Base64 inline parts of a multipart message whose parts the
/// message object could not list, by plain text searches over the message
/// file at `path` (searches ignore letter case):
/// - every ": inline;" marker starts a part; its file name is what follows
///   the next "filename=" up to the carriage return ending that line, blanks
///   turned into "_" and double quotes removed;
/// - the part's header lines are skipped while the text up to the next "--"
///   still holds "content"; the body runs from there to that "--";
/// - the part counts as Base64 when ": base64" occurs anywhere after the last
///   "--" before its file-name line;
/// - the body is decoded with TryBase64Decode and written as a new file
///   (never replacing one) named output folder, message base name, "_",
///   counter, "_", file name, made valid by BuildAttachmentFileName. The
///   counter advances for every part that reaches the decoder, written or
///   not.
///
/// A Base64 part that no "--" follows is never written; when its text stops
/// inside a group, the message file was cut off inside it, and that is
/// reported (naming message and part).
///
/// Only carriage returns end lines, so a message with bare line feeds gives
/// nothing. Shows "Processing: <file name> [<counter>]" and lets pending
/// events run once per part. When the message gave no file at all (a body
/// the decoder rejected, or a write that failed, gives none), "\r\n" and
/// `path` are appended to `state.unrecognizedFilesList`; a file without
/// "Multipart" (or that cannot be read) is left alone. Every failure is
/// reported through the error report with this procedure's location; none
/// reaches the caller.
void ParseTextAttach(const std::string& path, common::Host& host, common::RunState& state);

/// ParseTextAttach over a message already in memory: `text` is its raw
/// text, and `path` names it for the output names, the progress text and
/// the summary (the file itself is not read). For callers that hold the
/// text already, and for fuzzing.
void ParseTextAttachText(const std::string& path, std::string_view text, common::Host& host,
                         common::RunState& state);

} // namespace pw::extract::rawtext
