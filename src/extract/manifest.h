// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extract/mime/message_object.h"

namespace pw::extract {

/// What became of one attachment.
enum class RecordStatus {
  Saved,     ///< written under `saved`
  Duplicate, ///< its bytes were there already, under `saved`
  Skipped,   ///< left out by an option (`note` says which)
  Failed,    ///< could not be saved (`note` says why)
  Planned,   ///< a dry run: `saved` is the name it would get
};

/// "saved", "duplicate", ...: the status as the manifest writes it.
const char* StatusText(RecordStatus status);

/// One line of the manifest: an attachment and where it went.
struct ManifestRecord {
  std::string message;               ///< the message file (or its container)
  std::uint64_t number = 0;          ///< the message's number inside a container; 0: a file of its own
  mime::MessageFacts facts;          ///< the message's Message-ID, Date, From, Subject
  std::string name;                  ///< the attachment's decoded name
  std::string saved;                 ///< path relative to the output folder; empty when none
  std::optional<std::uint64_t> size; ///< bytes; nothing when not known
  std::string sha256;                ///< hexadecimal; empty when not known
  std::string mimeType;
  bool isInline = false;
  RecordStatus status = RecordStatus::Saved;
  std::string note; ///< the reason of a failure or a skip, or a remark
};

/// The status of the record that marks a message file (or one message of a
/// container) read to the end with no attachment failed; it names no
/// attachment. A resumed run skips what these records name.
inline constexpr const char* kDoneStatus = "done";

/// A message file's state when it was read: a later run takes the file as
/// the same while its stamp is the same.
struct FileStamp {
  std::uint64_t size = 0;
  std::string modified; ///< modification time, UTC, ISO 8601 to the nanosecond

  /// The stamp of the file at `path` now; nothing when it cannot be read.
  static std::optional<FileStamp> Of(const std::string& path);
  bool operator==(const FileStamp&) const = default;
};

/// Where the records of a run go, one per attachment, in the order of the
/// attachments; EndMessage after each message's.
class AttachmentRecords {
public:
  virtual ~AttachmentRecords() = default;
  virtual void Add(const ManifestRecord& record) = 0;
  /// The records of one message are all in. Throws common::Error when they
  /// cannot be kept.
  virtual void EndMessage() = 0;
};

/// The run's manifest: one record per attachment, in CSV (RFC 4180, UTF-8,
/// a header row) or JSON Lines, chosen by the file's extension, and a
/// `done` record (kDoneStatus) per message file read to the end. Records are
/// kept until the message's end and then written and flushed in one go, so
/// a run that is stopped still leaves what it did, and a message's records
/// come before its `done` record.
class Manifest final : public AttachmentRecords {
public:
  enum class Format { Csv, JsonLines };
  /// Replace: a new manifest. Append: go on after the records of an earlier
  /// run (read first by ResumeState::Load, which cuts a damaged last record
  /// off); a CSV header only when the file is empty.
  enum class Opening { Replace, Append };

  /// The format of a manifest at `path`: ".csv" or ".jsonl" (ignoring
  /// case); nothing for any other name.
  static std::optional<Format> FormatFor(const std::string& path);

  /// The columns, in order: the CSV header and the JSON keys.
  static const std::vector<std::string>& Columns();

  /// Opens the manifest at `path` as `opening` says and writes the CSV
  /// header into an empty file. Throws common::Error naming the path when it
  /// cannot be opened, or when the extension names no format.
  explicit Manifest(const std::string& path, Opening opening = Opening::Replace);
  ~Manifest() override;
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  /// Keeps one record until EndMessage or MarkDone.
  void Add(const ManifestRecord& record) override;
  /// Writes the kept records out to the file. Throws common::Error naming
  /// the path when it cannot.
  void EndMessage() override;

  /// Called when the message `number` of the file `message` (0: the whole
  /// file; a container's messages first, then the file) has been read to the
  /// end and all its records added, with the file's stamp taken before it
  /// was read. Writes the kept records and, unless one of them (for a whole
  /// file: of any of its messages) failed, a `done` record, all in one write.
  /// Returns whether the `done` record was written. Not for a dry run: what
  /// it only planned is not done. Throws common::Error as EndMessage does.
  bool MarkDone(const std::string& message, std::uint64_t number, const FileStamp& stamp);

  const std::string& path() const { return m_path; }

private:
  struct CloseFile {
    void operator()(std::FILE* file) const;
  };

  void Put(const std::string& text);
  void WriteKept();

  std::string m_path;
  Format m_format;
  std::unique_ptr<std::FILE, CloseFile> m_file;
  std::string m_kept;                                       ///< records not written yet
  std::set<std::pair<std::string, std::uint64_t>> m_failed; ///< messages with a failed record and no `done` yet
};

/// `field` as one CSV field: quoted, inner quotes doubled, when it holds a
/// comma, a quote, a CR or a LF; as it is otherwise.
std::string CsvField(const std::string& field);

} // namespace pw::extract
