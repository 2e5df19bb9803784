// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/manifest.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace pw::extract {

namespace {

// Only the text's bytes are lowered to lower case, so `suffix` must be given in lower case. With
// that, "A.CSV" matches ".csv".
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

// This order fixes the CSV columns and the JSON keys. RecordRow and DoneRow fill rows by position
// in it: 0 message, 1 number, 8 size, 11 inline, 12 status, 14 message_size and 15 message_mtime.
constexpr std::array<const char*, 16> kColumns = {
    "message", "number", "message_id", "date",   "from",   "subject", "name",         "saved",
    "size",    "sha256", "mime_type",  "inline", "status", "note",    "message_size", "message_mtime"};

/// One field of a record: JSON writes text quoted, the others as they are,
/// and null for a missing value, which CSV leaves empty.
struct Value {
  enum class Kind { Text, Literal, Null };
  std::string text;
  Kind kind = Kind::Text;
};

using Row = std::array<Value, kColumns.size()>;

// A missing value becomes Null, which JSON writes as null and CSV as an empty field.
Value NumberOrNull(const std::optional<std::uint64_t>& value) {
  return value ? Value{std::to_string(*value), Value::Kind::Literal} : Value{{}, Value::Kind::Null};
}

Value Flag(bool value) { return {value ? "true" : "false", Value::Kind::Literal}; }

/// One attachment's record, in the order of kColumns.
Row RecordRow(const ManifestRecord& record) {
  // A number of 0 (a file of its own) is written as null. Attachment records leave message_size
  // null and message_mtime as empty text.
  return {Value{record.message},
          NumberOrNull(record.number > 0 ? std::optional(record.number) : std::nullopt),
          Value{record.facts.messageId},
          Value{record.facts.date},
          Value{record.facts.from},
          Value{record.facts.subject},
          Value{record.name},
          Value{record.saved},
          NumberOrNull(record.size),
          Value{record.sha256},
          Value{record.mimeType},
          Flag(record.isInline),
          Value{StatusText(record.status)},
          Value{record.note},
          Value{{}, Value::Kind::Null},
          Value{}};
}

/// The `done` record: the message file, its number and its stamp; nothing
/// about an attachment.
Row DoneRow(const std::string& message, std::uint64_t number, const FileStamp& stamp) {
  // The row starts as an empty record. Then the attachment-only columns size and inline become
  // null, status becomes "done" and the stamp fills the last two columns.
  Row row = RecordRow(ManifestRecord{});
  row[0] = Value{message};
  row[1] = NumberOrNull(number > 0 ? std::optional(number) : std::nullopt);
  row[8] = Value{{}, Value::Kind::Null};
  row[11] = Value{{}, Value::Kind::Null};
  row[12] = Value{kDoneStatus};
  row[14] = NumberOrNull(stamp.size);
  row[15] = Value{stamp.modified};
  return row;
}

std::string FormatLine(Manifest::Format format, const Row& row) {
  std::string line;
  // CSV drops the kind, so null and empty text both become an empty field. Lines end with CRLF.
  if (format == Manifest::Format::Csv) {
    for (const Value& value : row) {
      line += line.empty() ? "" : ",";
      line += CsvField(value.text); // byte for byte; null is empty
    }
    return line + "\r\n";
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    line += i == 0 ? "{\"" : ",\"";
    line += kColumns[i];
    line += "\":";
    const Value& value = row[i];
    if (value.kind == Value::Kind::Text) {
      // Invalid UTF-8 (a name in a charset that could not be read) is
      // replaced, never a lost record.
      line += nlohmann::json(value.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      // Numbers and true/false are written unquoted.
      line += value.kind == Value::Kind::Null ? "null" : value.text;
    }
  }
  return line + "}\n";
}

/// The modification time as "2024-03-01T08:30:00.123456789Z".
std::string IsoTime(const struct timespec& time) {
  struct tm parts = {};
  const time_t seconds = time.tv_sec;
  // gmtime_r gives UTC. The nanoseconds are padded to nine digits, so a tv_nsec of 5 becomes
  // ".000000005Z".
  gmtime_r(&seconds, &parts);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%09ldZ", static_cast<long>(time.tv_nsec));
  return std::string(text, length) + fraction;
}

} // namespace

const char* StatusText(RecordStatus status) {
  switch (status) {
  case RecordStatus::Saved:
    return "saved";
  case RecordStatus::Duplicate:
    return "duplicate";
  case RecordStatus::Skipped:
    return "skipped";
  case RecordStatus::Failed:
    return "failed";
  case RecordStatus::Planned:
    return "planned";
  }
  // Reached only for a value outside the enum, which is written as "failed".
  return "failed";
}

std::string CsvField(const std::string& field) {
  // A field with no comma, quote, CR or LF comes back unchanged. Otherwise it is wrapped in quotes
  // and each quote is doubled: a"b becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    return field;
  }
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

std::optional<Manifest::Format> Manifest::FormatFor(const std::string& path) {
  if (EndsWithNoCase(path, ".csv")) {
    return Format::Csv;
  }
  if (EndsWithNoCase(path, ".jsonl")) {
    return Format::JsonLines;
  }
  return std::nullopt;
}

void Manifest::CloseFile::operator()(std::FILE* file) const { std::fclose(file); }

std::optional<FileStamp> FileStamp::Of(const std::string& path) {
  struct stat info = {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  // st_mtim carries nanoseconds, so two writes within the same second still give different stamps
  // when the file system records them.
  return FileStamp{static_cast<std::uint64_t>(info.st_size), IsoTime(info.st_mtim)};
}

const std::vector<std::string>& Manifest::Columns() {
  static const std::vector<std::string> columns(kColumns.begin(), kColumns.end());
  return columns;
}

Manifest::Manifest(const std::string& path, Opening opening) : m_path(path), m_format(Format::Csv) {
  const auto format = FormatFor(path);
  // The extension is checked before fopen, so a bad name never creates or truncates a file.
  if (!format) {
    throw common::Error("The manifest " + path + " must end in .csv or .jsonl.", path);
  }
  m_format = *format;
  // Binary mode writes the CSV's CRLF byte for byte. Both modes create a missing file, and "wb"
  // empties an existing one.
  m_file.reset(std::fopen(path.c_str(), opening == Opening::Append ? "ab" : "wb"));
  if (!m_file) {
    throw common::ErrnoError(opening == Opening::Append ? "Cannot open the manifest" : "Cannot create the manifest",
                             path);
  }
  // Unbuffered: each message's records reach the file in one write.
  std::setvbuf(m_file.get(), nullptr, _IONBF, 0);
  // The seek to the end lets ftell tell whether the file already holds bytes. After "wb" it is
  // always 0, so a new manifest always gets the CSV header, while Append writes the header only
  // into an empty file.
  if (std::fseek(m_file.get(), 0, SEEK_END) != 0) {
    throw common::ErrnoError("Cannot open the manifest", path);
  }
  if (m_format == Format::Csv && std::ftell(m_file.get()) == 0) {
    std::string header;
    for (const auto& column : Columns()) {
      header += header.empty() ? "" : ",";
      header += column;
    }
    // The header goes through m_kept and WriteKept, so it is written and flushed like any record.
    m_kept = header + "\r\n";
    WriteKept();
  }
}

Manifest::~Manifest() = default;

void Manifest::Put(const std::string& text) {
  // A short write throws, with the errno text, naming the manifest's path.
  if (std::fwrite(text.data(), 1, text.size(), m_file.get()) != text.size()) {
    throw common::ErrnoError("Cannot write the manifest", m_path);
  }
}

void Manifest::Add(const ManifestRecord& record) {
  // Records stay in memory until EndMessage or MarkDone. A failed one is noted under its file and
  // number, so that MarkDone withholds `done`.
  m_kept += FormatLine(m_format, RecordRow(record));
  if (record.status == RecordStatus::Failed) {
    m_failed.emplace(record.message, record.number);
  }
}

void Manifest::EndMessage() { WriteKept(); }

bool Manifest::MarkDone(const std::string& message, std::uint64_t number, const FileStamp& stamp) {
  // A whole file is done when none of its messages failed; its messages'
  // failures are forgotten with it, since it is over.
  const auto first = m_failed.lower_bound({message, number});
  // The set orders by file name, then by number. So for number > 0 the range is that one message.
  // For 0 it is every entry of the file, from number 0 to the largest. With {("a.mbox", 2)}, both
  // MarkDone("a.mbox", 2) and MarkDone("a.mbox", 0) find the entry and write no `done`.
  const auto last = number > 0 ? m_failed.upper_bound({message, number})
                               : m_failed.upper_bound({message, std::numeric_limits<std::uint64_t>::max()});
  const bool done = first == last;
  // Only the whole file's call drops entries. A message's failure stays, so the file's later
  // MarkDone still sees it.
  if (number == 0) {
    m_failed.erase(first, last);
  }
  if (done) {
    m_kept += FormatLine(m_format, DoneRow(message, number, stamp));
  }
  WriteKept();
  return done;
}

void Manifest::WriteKept() {
  // One write per message: a stop leaves a message's records whole or cut
  // in its last line, never its `done` record before them.
  const std::string kept = std::move(m_kept);
  m_kept.clear();
  Put(kept);
  if (std::fflush(m_file.get()) != 0) {
    throw common::ErrnoError("Cannot write the manifest", m_path);
  }
}

} // namespace pw::extract
