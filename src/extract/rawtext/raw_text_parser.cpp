// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/rawtext/raw_text_parser.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "extract/decode/base64_lenient.h"
#include "extract/deferred_actions.h"
#include "extract/decode/base64_strict.h"
#include "extract/output/output_file.h"
#include "extract/output/sha256.h"
#include "extract/output/output_name.h"
#include "extract/rawtext/text_search.h"

namespace pw::extract::rawtext {

namespace {

constexpr std::string_view kInline = ": inline;";
constexpr std::string_view kFileName = "filename=";
constexpr std::string_view kBase64 = ": base64";
constexpr std::string_view kDashes = "--";
constexpr std::string_view kContent = "content";

/// The part's file name: blanks become "_", double quotes go.
std::string PartFileName(std::string_view raw) {
  std::string name(raw);
  std::replace(name.begin(), name.end(), ' ', '_');
  std::erase(name, '"');
  return name;
}

/// Answers "does ': base64' occur after the last '--' that ends before
/// `lineEnd`?" for every part of one message from three positions found
/// once, instead of searching to the end of the text for every part.
class Base64MarkerIndex {
public:
  explicit Base64MarkerIndex(std::string_view text)
      : m_lastBase64(FindLastNoCase(text, kBase64)), m_firstDashes(FindNoCase(text, kDashes, 0)),
        m_dashesAfterLastBase64(m_lastBase64 == kNotFound ? kNotFound : FindNoCase(text, kDashes, m_lastBase64 + 1)) {}

  /// ": base64" found from `lineEnd` on.
  bool FoundFrom(std::size_t lineEnd) const { return m_lastBase64 != kNotFound && m_lastBase64 >= lineEnd; }

  /// Some "--" ends before `lineEnd`.
  bool DashesBefore(std::size_t lineEnd) const {
    return m_firstDashes != kNotFound && m_firstDashes + kDashes.size() <= lineEnd;
  }

  /// ": base64" found from the last "--" that ends before `lineEnd` (which
  /// must exist): no "--" lies between the last ": base64" and `lineEnd`.
  bool FoundFromDashesBefore(std::size_t lineEnd) const {
    if (m_lastBase64 == kNotFound) {
      return false;
    }
    return m_dashesAfterLastBase64 == kNotFound || m_dashesAfterLastBase64 + kDashes.size() > lineEnd;
  }

private:
  std::size_t m_lastBase64;
  std::size_t m_firstDashes;
  std::size_t m_dashesAfterLastBase64;
};

/// One scan of one message text: the procedure's state and its steps.
class TextAttachScan {
public:
  /// `shownName` is shown in the progress text, `baseName` starts the
  /// output names.
  /// Files are published at once, or with `deferred` set (a worker of a
  /// parallel run) by the committer; either way `result` learns of them
  /// as they are.
  TextAttachScan(const std::string& path, std::string_view text, common::Host& host, common::StatementTrap& trap,
                 std::string shownName, std::string baseName, std::shared_ptr<RawTextResult> result,
                 DeferredActions* deferred)
      : m_path(path), m_text(text), m_host(host), m_trap(trap), m_fileName(std::move(shownName)),
        m_baseName(std::move(baseName)), m_result(std::move(result)), m_deferred(deferred),
        m_inlineFinder(text, kInline), m_fileNameFinder(text, kFileName), m_lineEndFinder(text, "\r"),
        m_dashesFinder(text, kDashes), m_contentFinder(text, kContent), m_base64Markers(text) {}

  /// Runs one pass per ": inline;" marker.
  void Run() {
    std::size_t searchStart = 0;
    do {
      m_trap.Run(112,
                 [&] { m_host.SetProgressText("Processing: " + m_fileName + " [" + std::to_string(m_counter) + "]"); });
      m_trap.Run(116, [&] { m_host.LetEventsRun(); });
      const std::size_t inlinePos = m_inlineFinder.From(searchStart);
      if (inlinePos == kNotFound) {
        break; // only in the first pass: later starts are markers found
      }
      const std::size_t boundary = ScanPart(inlinePos);
      // The next marker, from the boundary when there was one.
      searchStart =
          boundary != kNotFound ? m_inlineFinder.From(boundary) : m_inlineFinder.From(inlinePos + kInline.size());
      // A next marker at the very start would scan the first part again.
    } while (searchStart != kNotFound && searchStart > 0);
  }

private:
  /// Finds the part's file name, skips its headers, and writes its body when
  /// it is Base64; returns the boundary that ends its body, or kNotFound
  /// when the part was left before it was cut.
  std::size_t ScanPart(std::size_t inlinePos) {
    const std::size_t fileNamePos = m_fileNameFinder.From(inlinePos);
    if (fileNamePos == kNotFound) {
      return kNotFound;
    }
    const std::size_t fileNameLineEnd = m_lineEndFinder.From(fileNamePos);
    if (fileNameLineEnd == kNotFound) {
      return kNotFound;
    }
    std::string partName;
    m_trap.Run(132, [&] {
      const std::size_t start = fileNamePos + kFileName.size();
      partName = PartFileName(m_text.substr(start, fileNameLineEnd - start));
    });
    const std::size_t headerLineEnd = SkipHeaderLines(fileNameLineEnd + 1);
    if (headerLineEnd == kNotFound) {
      return kNotFound;
    }
    if (!IsBase64(fileNameLineEnd)) {
      return kNotFound;
    }
    const std::size_t boundary = m_dashesFinder.From(headerLineEnd);
    if (boundary == kNotFound) {
      ReportCutOff(fileNameLineEnd, partName);
      return kNotFound;
    }
    WritePart(m_text.substr(headerLineEnd, boundary - headerLineEnd), partName);
    ++m_counter; // written or not: the decoder saw the part
    return boundary;
  }

  /// Moves line by line from `p` while the text from the end of the line
  /// just reached up to the next "--" still holds "content"; returns the
  /// carriage return ending the line where it stopped, or kNotFound.
  std::size_t SkipHeaderLines(std::size_t p) {
    std::size_t headerLineEnd = kNotFound;
    bool content = false;
    do {
      headerLineEnd = m_lineEndFinder.From(p);
      if (headerLineEnd == kNotFound) {
        // Nothing to search the next "--" from: the search has an invalid
        // argument, which is reported; the "--" of the line before stays.
        m_trap.Report(142, "Invalid argument: no line break follows the part's headers in " + m_path, m_path);
      } else {
        m_dashes = m_dashesFinder.From(headerLineEnd);
      }
      content = false;
      if (m_dashes != kNotFound) {
        if (headerLineEnd == kNotFound) {
          // No line end to cut the text up to the "--" from: an invalid
          // argument again, reported.
          m_trap.Report(148, "Invalid argument: the part's headers cannot be cut in " + m_path, m_path);
        } else {
          const std::size_t found = m_contentFinder.From(headerLineEnd);
          content = found != kNotFound && found + kContent.size() <= m_dashes;
        }
        p = headerLineEnd == kNotFound ? 0 : headerLineEnd + 1;
      }
    } while (content);
    return headerLineEnd;
  }

  /// True when ": base64" occurs after the last "--" before the part's
  /// file-name line end (or after that line end itself).
  bool IsBase64(std::size_t fileNameLineEnd) {
    if (m_base64Markers.FoundFrom(fileNameLineEnd)) {
      return true;
    }
    if (!m_base64Markers.DashesBefore(fileNameLineEnd)) {
      // No "--" to search ": base64" from: an invalid argument, reported;
      // the part is then taken for Base64 and the decoder judges its body.
      m_trap.Report(164, "Invalid argument: no \"--\" comes before the inline part's file name in " + m_path, m_path);
      return true;
    }
    return m_base64Markers.FoundFromDashesBefore(fileNameLineEnd);
  }

  /// A part that no "--" follows runs to the end of the file and is never
  /// written. When its body (after the empty line that ends its headers,
  /// which without a "--" the header skipping above does not reach) is
  /// clean Base64 that stops inside a group, the file was cut off inside
  /// it: reported, so the loss is not silent.
  void ReportCutOff(std::size_t fileNameLineEnd, const std::string& partName) {
    const std::size_t emptyLine = m_text.find("\r\n\r\n", fileNameLineEnd);
    if (emptyLine == std::string_view::npos) {
      return;
    }
    const std::string_view rest = m_text.substr(emptyLine + 4);
    if (!decode::HoldsOnlyBase64Text(rest)) {
      return;
    }
    decode::Base64StreamDecoder decoder;
    std::string decoded;
    decoder.Decode(rest, decoded);
    if (decoder.Unfinished()) {
      const std::string part = partName.empty() ? "an attachment without a name" : "the attachment " + partName;
      m_trap.Report(172, "The message " + m_path + " ends inside " + part + "; none of it could be saved.", m_path);
    }
  }

  /// Decodes `body` and writes it as a new output file. A body the decoder
  /// rejected (it reported why) gives no file: an empty file under the
  /// attachment's name would pass for it.
  void WritePart(std::string_view body, const std::string& partName) {
    m_trap.Run(176, [&] {
      const std::optional<std::string> decoded = decode::TryBase64Decode(body);
      if (!decoded) {
        return;
      }
      const std::string wanted =
          common::JoinPath(m_host.OutputFolderText(), output::BuildAttachmentFileName(m_baseName, m_counter, partName));
      output::Sha256 digest;
      digest.Update(*decoded);
      RecoveredFile file{partName, {}, decoded->size(), digest.Hex()};
      if (!Deferring(m_deferred)) {
        file.saved = common::FileNameFromPath(output::WriteNewOutputFile(wanted, *decoded));
        AddPublished(*m_result, std::move(file));
        return;
      }
      auto out = std::make_shared<output::OutputFile>(wanted);
      out->Write(*decoded);
      m_deferred->AddFileStep([out, file, result = m_result, trap = m_trap]() mutable {
        trap.Run(176, [&] {
          file.saved = common::FileNameFromPath(out->Publish());
          AddPublished(*result, std::move(file));
        });
        out.reset();
      });
    });
  }

  static void AddPublished(RawTextResult& result, RecoveredFile file) {
    result.nothingWritten = false;
    ++result.savedFiles;
    result.savedBytes += file.size;
    result.files.push_back(std::move(file));
  }

  const std::string& m_path;
  std::string_view m_text;
  common::Host& m_host;
  common::StatementTrap& m_trap;
  const std::string m_fileName;
  const std::string m_baseName;
  const std::shared_ptr<RawTextResult> m_result;
  DeferredActions* m_deferred;
  MarkerFinder m_inlineFinder;
  MarkerFinder m_fileNameFinder;
  MarkerFinder m_lineEndFinder;
  MarkerFinder m_dashesFinder;
  MarkerFinder m_contentFinder;
  const Base64MarkerIndex m_base64Markers;
  long long m_counter = 1;          ///< numbers the output names
  std::size_t m_dashes = kNotFound; ///< kept from line to line and part to part
};

} // namespace

RawTextResult ParseTextAttachText(const std::string& path, std::string_view text, common::Host& host) {
  const std::string fileName = common::FileNameFromPath(path);
  return ParseTextAttachText(path, text, host, fileName, common::StripExtension(fileName));
}

RawTextResult ParseTextAttachText(const std::string& path, std::string_view text, common::Host& host,
                                  const std::string& shownName, const std::string& baseName) {
  auto result = std::make_shared<RawTextResult>();
  ScanTextAttachText(path, text, host, shownName, baseName, result, nullptr);
  return std::move(*result);
}

void ScanTextAttachText(const std::string& path, std::string_view text, common::Host& host,
                        const std::string& shownName, const std::string& baseName,
                        const std::shared_ptr<RawTextResult>& result, DeferredActions* deferred) {
  if (FindNoCase(text, "multipart", 0) == kNotFound) {
    return;
  }
  common::StatementTrap trap(common::kParseTextAttachLocation);
  result->scanned = true;
  TextAttachScan(path, text, host, trap, shownName, baseName, result, deferred).Run();
}

void RecordRawTextResult(const std::string& path, const RawTextResult& result, common::SessionState& state) {
  state.savedFiles += result.savedFiles;
  state.savedBytes += result.savedBytes;
  if (result.scanned && result.nothingWritten) {
    common::StatementTrap(common::kParseTextAttachLocation).Run(194, [&] {
      state.unrecognizedFilesList += "\r\n" + path;
    });
  }
}

void ParseTextAttach(const std::string& path, common::Host& host, common::SessionState& state) {
  common::StatementTrap trap(common::kParseTextAttachLocation);
  std::string text;
  trap.Run(100, [&] {
    common::FileContent content = common::ReadWholeFile(path);
    switch (content.kind) {
    case common::FileContent::Kind::Content:
      text = std::move(content.bytes);
      break;
    case common::FileContent::Kind::Empty:
      // An empty message stands as the words "empty file" for the scan:
      // they hold no "multipart", so the message is passed over like a
      // missing one and not listed as unrecognized.
      text = "empty file";
      break;
    case common::FileContent::Kind::Missing:
      break;
    }
  });
  RecordRawTextResult(path, ParseTextAttachText(path, text, host), state);
}

} // namespace pw::extract::rawtext
