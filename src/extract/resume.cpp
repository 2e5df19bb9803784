// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/resume.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "extract/output/sha256.h"

namespace pw::extract {

namespace {

/// A whole decimal number, or nothing (an empty field too).
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<FileStamp> StampFrom(std::optional<std::uint64_t> size, const std::string& modified) {
  if (!size || modified.empty()) {
    return std::nullopt;
  }
  return FileStamp{*size, modified};
}

common::Error BadRecord(const std::string& path, std::size_t number, const std::string& what) {
  return common::Error("The manifest " + path + " cannot be read: record " + std::to_string(number) + " " + what +
                           ". Give --report a new file to start afresh.",
                       path);
}

/// `text` as a JSON Lines manifest gives it back: bytes that are not UTF-8
/// replaced, as the manifest wrote them.
std::string AsJsonText(const std::string& text) {
  const auto written = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(written).get<std::string>();
}

ResumeState::Fingerprint FingerprintOf(const std::string& path, std::uint64_t number, const FileStamp& stamp) {
  output::Sha256 digest;
  // NUL never occurs in a path: the parts cannot run into each other.
  digest.Update(path);
  digest.Update(std::string_view("\0", 1));
  digest.Update(std::to_string(number) + '\0' + std::to_string(stamp.size) + '\0' + stamp.modified);
  const std::string hex = digest.Hex();
  ResumeState::Fingerprint fingerprint = {};
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    const char* begin = hex.data() + 16 * i;
    std::from_chars(begin, begin + 16, fingerprint[i], 16);
  }
  return fingerprint;
}

/// Where a column is in a CSV record.
std::size_t ColumnIndex(const std::string& name) {
  const auto& columns = Manifest::Columns();
  return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

/// What tells whether a CSV record (of every column) is a done record.
ResumeState::RecordFacts CsvFacts(const std::vector<std::string>& fields) {
  static const std::size_t message = ColumnIndex("message");
  static const std::size_t number = ColumnIndex("number");
  static const std::size_t status = ColumnIndex("status");
  static const std::size_t size = ColumnIndex("message_size");
  static const std::size_t mtime = ColumnIndex("message_mtime");
  return {fields[message], ParseNumber(fields[number]).value_or(0), fields[status],
          StampFrom(ParseNumber(fields[size]), fields[mtime])};
}

/// The same of a JSON record; a field missing or of another type is empty.
ResumeState::RecordFacts JsonFacts(const nlohmann::json& json) {
  const auto textOf = [&json](const char* key) {
    const auto found = json.find(key);
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const auto numberOf = [&json](const char* key) -> std::optional<std::uint64_t> {
    const auto found = json.find(key);
    return found != json.end() && found->is_number_unsigned() ? std::optional(found->get<std::uint64_t>())
                                                              : std::nullopt;
  };
  return {textOf("message"), numberOf("number").value_or(0), textOf("status"),
          StampFrom(numberOf("message_size"), textOf("message_mtime"))};
}

} // namespace

std::optional<std::vector<std::string>> SplitCsvRecord(std::string_view record) {
  std::vector<std::string> fields(1);
  std::size_t at = 0;
  while (at <= record.size()) {
    std::string& field = fields.back();
    if (at < record.size() && record[at] == '"') {
      ++at;
      for (;;) {
        if (at >= record.size()) {
          return std::nullopt; // the quote is never closed
        }
        if (record[at] == '"') {
          if (at + 1 < record.size() && record[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += record[at++];
      }
      if (at < record.size() && record[at] != ',') {
        return std::nullopt; // text after the closing quote
      }
    } else {
      const std::size_t end = std::min(record.find(',', at), record.size());
      field.assign(record.substr(at, end - at));
      if (field.find_first_of("\"\r\n") != std::string::npos) {
        return std::nullopt; // only a quoted field may hold these
      }
      at = end;
    }
    if (at == record.size()) {
      return fields;
    }
    ++at; // the comma
    fields.emplace_back();
  }
  return fields;
}

ResumeState ResumeState::Load(const std::string& path) {
  const auto format = Manifest::FormatFor(path);
  if (!format) {
    throw common::Error("The manifest " + path + " must end in .csv or .jsonl.", path);
  }
  ResumeState state;
  state.m_jsonLines = *format == Manifest::Format::JsonLines;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) {
      return state; // a first run
    }
    throw common::ErrnoError("Cannot read the manifest", path);
  }

  // Bytes up to the end of the last whole record, and the record being
  // gathered: a CSV record goes on past a line end inside quotes.
  std::uint64_t wholeBytes = 0;
  std::string record;
  std::size_t quotes = 0;
  std::size_t records = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) {
      record += line; // no line end: the write was cut here
      break;
    }
    record += line;
    record += '\n';
    quotes += static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
    if (*format == Manifest::Format::Csv && quotes % 2 != 0) {
      continue; // inside a quoted field
    }
    ++records;
    std::string_view text(record);
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    if (*format == Manifest::Format::Csv) {
      const auto fields = SplitCsvRecord(text);
      if (!fields) {
        throw BadRecord(path, records, "is not well formed CSV");
      }
      if (records == 1) {
        if (*fields != Manifest::Columns()) {
          throw common::Error("The manifest " + path +
                                  " has other columns than this version writes: it cannot be resumed. Give --report a "
                                  "new file to start afresh.",
                              path);
        }
      } else if (fields->size() != Manifest::Columns().size()) {
        throw BadRecord(path, records, "has " + std::to_string(fields->size()) + " fields");
      } else {
        state.Take(CsvFacts(*fields));
      }
    } else if (text.find_first_not_of(" \t") != std::string_view::npos) {
      const auto json = nlohmann::json::parse(text, nullptr, false);
      if (json.is_discarded() || !json.is_object()) {
        throw BadRecord(path, records, "is not a JSON object");
      }
      state.Take(JsonFacts(json));
    }
    wholeBytes += record.size();
    record.clear();
    quotes = 0;
  }
  std::sort(state.m_done.begin(), state.m_done.end());
  state.m_done.erase(std::unique(state.m_done.begin(), state.m_done.end()), state.m_done.end());
  if (in.bad()) {
    throw common::ErrnoError("Cannot read the manifest", path);
  }
  in.close();
  if (!record.empty()) {
    if (::truncate(path.c_str(), static_cast<off_t>(wholeBytes)) != 0) {
      throw common::ErrnoError("Cannot cut the damaged last record off the manifest", path);
    }
    state.m_cutLastRecord = true;
  }
  return state;
}

void ResumeState::Take(const RecordFacts& facts) {
  if (facts.status == kDoneStatus && facts.stamp) {
    m_done.push_back(FingerprintOf(facts.message, facts.number, *facts.stamp));
  }
}

bool ResumeState::IsDone(const std::string& path, std::uint64_t number) const {
  const auto stamp = FileStamp::Of(path);
  // A path that is not UTF-8 is found by what JSON made of it.
  return stamp && std::binary_search(m_done.begin(), m_done.end(),
                                     FingerprintOf(m_jsonLines ? AsJsonText(path) : path, number, *stamp));
}

} // namespace pw::extract
