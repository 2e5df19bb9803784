#include "extract/manifest.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace pw::extract {

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

using Json = nlohmann::ordered_json;

Json NumberOrNull(const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); }

/// One record as JSON, its keys those of Manifest::Columns in order; the
/// CSV line is made from it too.
Json RecordFields(const ManifestRecord& record) {
  Json line;
  line["message"] = record.message;
  line["number"] = NumberOrNull(record.number > 0 ? std::optional(record.number) : std::nullopt);
  line["message_id"] = record.facts.messageId;
  line["date"] = record.facts.date;
  line["from"] = record.facts.from;
  line["subject"] = record.facts.subject;
  line["name"] = record.name;
  line["saved"] = record.saved;
  line["size"] = NumberOrNull(record.size);
  line["sha256"] = record.sha256;
  line["mime_type"] = record.mimeType;
  line["inline"] = record.isInline;
  line["status"] = StatusText(record.status);
  line["note"] = record.note;
  line["message_size"] = nullptr;
  line["message_mtime"] = "";
  return line;
}

/// The `done` record: the message file, its number and its stamp; nothing
/// about an attachment.
Json DoneFields(const std::string& message, std::uint64_t number, const FileStamp& stamp) {
  Json line = RecordFields(ManifestRecord{});
  line["message"] = message;
  line["number"] = NumberOrNull(number > 0 ? std::optional(number) : std::nullopt);
  line["inline"] = nullptr;
  line["status"] = kDoneStatus;
  line["message_size"] = stamp.size;
  line["message_mtime"] = stamp.modified;
  return line;
}

/// Text as it is (CSV is written byte for byte), numbers in decimal, true
/// or false, and nothing for null.
std::string CsvText(const Json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_null()) {
    return {};
  }
  return value.dump();
}

std::string FormatLine(Manifest::Format format, const Json& fields) {
  if (format == Manifest::Format::JsonLines) {
    // Invalid UTF-8 (a name in a charset that could not be read) is
    // replaced, never a lost record.
    return fields.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  }
  std::string line;
  for (const auto& [column, value] : fields.items()) {
    line += line.empty() ? "" : ",";
    line += CsvField(CsvText(value));
  }
  return line + "\r\n";
}

/// The modification time as "2024-03-01T08:30:00.123456789Z".
std::string IsoTime(const struct timespec& time) {
  struct tm parts = {};
  const time_t seconds = time.tv_sec;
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
  return "failed";
}

std::string CsvField(const std::string& field) {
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
  return FileStamp{static_cast<std::uint64_t>(info.st_size), IsoTime(info.st_mtim)};
}

const std::vector<std::string>& Manifest::Columns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names;
    const Json fields = RecordFields(ManifestRecord{});
    for (const auto& [column, value] : fields.items()) {
      names.push_back(column);
    }
    return names;
  }();
  return columns;
}

Manifest::Manifest(const std::string& path, Opening opening) : m_path(path), m_format(Format::Csv) {
  const auto format = FormatFor(path);
  if (!format) {
    throw common::Error("The manifest " + path + " must end in .csv or .jsonl.", path);
  }
  m_format = *format;
  m_file.reset(std::fopen(path.c_str(), opening == Opening::Append ? "ab" : "wb"));
  if (!m_file) {
    throw common::ErrnoError(opening == Opening::Append ? "Cannot open the manifest" : "Cannot create the manifest",
                             path);
  }
  // Unbuffered: each message's records reach the file in one write.
  std::setvbuf(m_file.get(), nullptr, _IONBF, 0);
  if (std::fseek(m_file.get(), 0, SEEK_END) != 0) {
    throw common::ErrnoError("Cannot open the manifest", path);
  }
  if (m_format == Format::Csv && std::ftell(m_file.get()) == 0) {
    std::string header;
    for (const auto& column : Columns()) {
      header += header.empty() ? "" : ",";
      header += column;
    }
    m_kept = header + "\r\n";
    WriteKept();
  }
}

Manifest::~Manifest() = default;

void Manifest::Put(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), m_file.get()) != text.size()) {
    throw common::ErrnoError("Cannot write the manifest", m_path);
  }
}

void Manifest::Add(const ManifestRecord& record) {
  m_kept += FormatLine(m_format, RecordFields(record));
  if (record.status == RecordStatus::Failed) {
    m_failed.emplace(record.message, record.number);
  }
}

void Manifest::EndMessage() { WriteKept(); }

bool Manifest::MarkDone(const std::string& message, std::uint64_t number, const FileStamp& stamp) {
  // A whole file is done when none of its messages failed; its messages'
  // failures are forgotten with it, since it is over.
  const auto first = m_failed.lower_bound({message, number});
  const auto last = number > 0 ? m_failed.upper_bound({message, number})
                               : m_failed.upper_bound({message, std::numeric_limits<std::uint64_t>::max()});
  const bool done = first == last;
  if (number == 0) {
    m_failed.erase(first, last);
  }
  if (done) {
    m_kept += FormatLine(m_format, DoneFields(message, number, stamp));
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
