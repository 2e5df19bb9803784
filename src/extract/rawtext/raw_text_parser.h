// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "common/host.h"

namespace pw::extract {
class DeferredActions;
} // namespace pw::extract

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
void ParseTextAttach(const std::string& path, common::Host& host, common::SessionState& state);

/// One file the raw-text scan recovered and published.
struct RecoveredFile {
  std::string name;  ///< the part's name as the text gives it
  std::string saved; ///< the published file's name in the output folder
  std::uint64_t size = 0;
  std::string sha256; ///< of its bytes, lower-case hexadecimal
};

/// What the raw-text scan of one message gave.
struct RawTextResult {
  std::uint64_t savedFiles = 0;     ///< output files published
  std::uint64_t savedBytes = 0;     ///< bytes in them
  bool scanned = false;             ///< the text holds "Multipart", so it was scanned
  bool nothingWritten = true;       ///< no file came of it
  std::vector<RecoveredFile> files; ///< the published files, in their order
};

/// The scan of ParseTextAttach over a message already in memory: `text` is
/// its raw text, and `path` names it for the output names and the progress
/// text (the file itself is not read). Records nothing in the session state:
/// the caller does, with RecordRawTextResult. For callers that hold the
/// text already, and for fuzzing.
RawTextResult ParseTextAttachText(const std::string& path, std::string_view text, common::Host& host);

/// The same for a message that is no file of its own (one of a container):
/// `shownName` stands in the progress text for the file name, and output
/// names start with `baseName`.
RawTextResult ParseTextAttachText(const std::string& path, std::string_view text, common::Host& host,
                                  const std::string& shownName, const std::string& baseName);

/// The scan of ParseTextAttachText, its files published at once, or, with
/// `deferred` set (a worker of a parallel run), by steps kept there for the
/// committer: `result` is complete once they have run.
void ScanTextAttachText(const std::string& path, std::string_view text, common::Host& host,
                        const std::string& shownName, const std::string& baseName,
                        const std::shared_ptr<RawTextResult>& result, DeferredActions* deferred);

/// Adds what the scan of the message at `path` gave to the session state:
/// the saved files and bytes, and the message to the list of messages that
/// gave no file when it was scanned and gave none.
void RecordRawTextResult(const std::string& path, const RawTextResult& result, common::SessionState& state);

} // namespace pw::extract::rawtext
