#include "extract/manifest.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace pw::extract {

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

constexpr const char* kColumns[] = {"message", "number", "message_id", "date",      "from",   "subject", "name",
                                    "saved",   "size",   "sha256",     "mime_type", "inline", "status",  "note"};

std::string SizeText(const std::optional<std::uint64_t>& size) { return size ? std::to_string(*size) : ""; }

std::string CsvLine(const ManifestRecord& record) {
  const std::vector<std::string> fields = {record.message,
                                           record.number > 0 ? std::to_string(record.number) : "",
                                           record.facts.messageId,
                                           record.facts.date,
                                           record.facts.from,
                                           record.facts.subject,
                                           record.name,
                                           record.saved,
                                           SizeText(record.size),
                                           record.sha256,
                                           record.mimeType,
                                           record.isInline ? "true" : "false",
                                           StatusText(record.status),
                                           record.note};
  std::string line;
  for (const auto& field : fields) {
    line += line.empty() ? "" : ",";
    line += CsvField(field);
  }
  return line + "\r\n";
}

std::string JsonLine(const ManifestRecord& record) {
  nlohmann::ordered_json line;
  line["message"] = record.message;
  line["number"] = record.number > 0 ? nlohmann::ordered_json(record.number) : nlohmann::ordered_json(nullptr);
  line["message_id"] = record.facts.messageId;
  line["date"] = record.facts.date;
  line["from"] = record.facts.from;
  line["subject"] = record.facts.subject;
  line["name"] = record.name;
  line["saved"] = record.saved;
  line["size"] = record.size ? nlohmann::ordered_json(*record.size) : nlohmann::ordered_json(nullptr);
  line["sha256"] = record.sha256;
  line["mime_type"] = record.mimeType;
  line["inline"] = record.isInline;
  line["status"] = StatusText(record.status);
  line["note"] = record.note;
  // Invalid UTF-8 (a name in a charset that could not be read) is
  // replaced, never a lost record.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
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

Manifest::Manifest(const std::string& path) : m_path(path), m_format(Format::Csv) {
  const auto format = FormatFor(path);
  if (!format) {
    throw common::Error("The manifest " + path + " must end in .csv or .jsonl.", path);
  }
  m_format = *format;
  m_file.reset(std::fopen(path.c_str(), "wb"));
  if (!m_file) {
    throw common::ErrnoError("Cannot create the manifest", path);
  }
  if (m_format == Format::Csv) {
    std::string header;
    for (const char* column : kColumns) {
      header += header.empty() ? "" : ",";
      header += column;
    }
    Put(header + "\r\n");
    FlushFile();
  }
}

Manifest::~Manifest() = default;

void Manifest::Put(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), m_file.get()) != text.size()) {
    throw common::ErrnoError("Cannot write the manifest", m_path);
  }
}

void Manifest::Add(const ManifestRecord& record) { Put(m_format == Format::Csv ? CsvLine(record) : JsonLine(record)); }

void Manifest::EndMessage() { FlushFile(); }

void Manifest::FlushFile() {
  if (std::fflush(m_file.get()) != 0) {
    throw common::ErrnoError("Cannot write the manifest", m_path);
  }
}

} // namespace pw::extract
