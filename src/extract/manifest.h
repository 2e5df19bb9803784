#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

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
/// a header row) or JSON Lines, chosen by the file's extension. Records are
/// written as they come and flushed per message, so a run that is stopped
/// still leaves what it did.
class Manifest final : public AttachmentRecords {
public:
  enum class Format { Csv, JsonLines };

  /// The format of a manifest at `path`: ".csv" or ".jsonl" (ignoring
  /// case); nothing for any other name.
  static std::optional<Format> FormatFor(const std::string& path);

  /// Creates the manifest at `path`, replacing a file there, and writes the
  /// CSV header. Throws common::Error naming the path when it cannot be
  /// created, or when the extension names no format.
  explicit Manifest(const std::string& path);
  ~Manifest() override;
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  /// Writes one record (buffered until EndMessage).
  void Add(const ManifestRecord& record) override;
  /// Writes every record out to the file. Throws common::Error naming the
  /// path when it cannot.
  void EndMessage() override;

  const std::string& path() const { return m_path; }

private:
  struct CloseFile {
    void operator()(std::FILE* file) const;
  };

  void Put(const std::string& text);
  void FlushFile();

  std::string m_path;
  Format m_format;
  std::unique_ptr<std::FILE, CloseFile> m_file;
};

/// `field` as one CSV field: quoted, inner quotes doubled, when it holds a
/// comma, a quote, a CR or a LF; as it is otherwise.
std::string CsvField(const std::string& field);

} // namespace pw::extract
