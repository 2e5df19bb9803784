#include "extract/decode_ahead.h"

#include <algorithm>

#include "common/error.h"
#include "extract/output_file.h"
#include "extract/output_name.h"

namespace pw::extract {

namespace {

/// Encoded bytes decoded at a time.
constexpr std::size_t kPieceBytes = 128 * 1024;

/// Most runs decoded ahead for one message. Each keeps a file open until
/// the message is done; a hostile message with thousands of long runs must
/// not use up the descriptors the attachments themselves need.
constexpr std::size_t kMostRuns = 64;

} // namespace

DecodeAhead::DecodeAhead(std::string outputFolderText) : m_folderText(std::move(outputFolderText)) {}

DecodeAhead::~DecodeAhead() = default;

void DecodeAhead::Begin(std::uint64_t start) {
  m_current.reset();
  m_decoder = Base64StreamDecoder();
  m_start = start;
  if (m_runs.size() >= kMostRuns) {
    return;
  }
  try {
    m_current = std::make_unique<OutputFile>(BuildOutputPath(m_folderText, "decoded-ahead"));
  } catch (const common::Error&) {
    return; // saved the ordinary way later, which reports it
  }
  if (!m_decoded) {
    m_decoded = std::make_unique_for_overwrite<char[]>(Base64StreamDecoder::DecodedRoom(kPieceBytes));
  }
}

void DecodeAhead::Bytes(std::string_view bytes) {
  if (!m_current) {
    return;
  }
  try {
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kPieceBytes);
      const std::size_t made = m_decoder.DecodeInto(bytes.substr(0, take), m_decoded.get());
      m_current->Write(std::string_view(m_decoded.get(), made));
      bytes.remove_prefix(take);
    }
  } catch (const common::Error&) {
    m_current.reset();
  }
}

void DecodeAhead::End(std::uint64_t textEnd, std::uint64_t end) {
  if (!m_current) {
    return;
  }
  try {
    std::string tail;
    m_decoder.Finish(tail);
    m_current->Write(tail);
  } catch (const common::Error&) {
    m_current.reset();
    return;
  }
  m_runs.push_back({m_start, textEnd, end, std::move(m_current)});
}

bool DecodeAhead::Take(std::uint64_t start, std::uint64_t end, OutputFile& out) {
  const auto run = std::find_if(m_runs.begin(), m_runs.end(), [&](const Run& candidate) {
    return candidate.file && candidate.start == start && end >= candidate.textEnd && end <= candidate.end;
  });
  if (run == m_runs.end()) {
    return false;
  }
  try {
    out.TakeOver(std::move(*run->file));
  } catch (const common::Error&) {
    return false;
  }
  run->file.reset();
  return true;
}

} // namespace pw::extract
