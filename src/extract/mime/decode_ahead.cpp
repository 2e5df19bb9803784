// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/decode_ahead.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "common/error.h"
#include "extract/output/output_file.h"
#include "extract/output/output_name.h"

namespace pw::extract::mime {

namespace {

/// Most runs decoded ahead for one message. Each keeps a file open until
/// the message is done; a hostile message with thousands of long runs must
/// not use up the descriptors the attachments themselves need.
constexpr std::size_t kMostRuns = 64;

} // namespace

DecodeAhead::DecodeAhead(std::function<std::string()> outputFolderText, bool hashRuns)
    : m_outputFolderText(std::move(outputFolderText)), m_hashRuns(hashRuns) {}

DecodeAhead::~DecodeAhead() {
  if (m_thread.joinable()) {
    m_stopping = true;
    m_full.release();
    m_thread.join();
  }
}

void DecodeAhead::Begin(std::uint64_t start) {
  m_current.reset();
  m_decoder = decode::Base64StreamDecoder();
  m_failed = false;
  m_start = start;
  if (m_runs.size() >= kMostRuns) {
    return;
  }
  if (!m_folderText) {
    m_folderText = m_outputFolderText();
  }
  try {
    // This object's thread is the writing one: no thread of the file's own.
    m_current = std::make_unique<output::OutputFile>(output::BuildOutputPath(*m_folderText, "decoded-ahead"),
                                                     output::OutputFile::Writing::CallersThread);
    if (m_hashRuns) {
      m_current->HashContent();
    }
  } catch (const common::Error&) {
    return; // saved the ordinary way later, which reports it
  }
  if (!m_slots) {
    m_slots = std::make_unique_for_overwrite<char[]>(kSlots * kSlotStride);
    m_decoded = std::make_unique_for_overwrite<char[]>(decode::Base64StreamDecoder::DecodedRoom(kSlotBytes));
    try {
      m_thread = std::thread([this] { DecodeOnThread(); });
    } catch (const std::system_error&) {
      // No thread to be had: slots are decoded as they are filled.
    }
  }
}

void DecodeAhead::Bytes(std::string_view bytes) {
  if (!m_current) {
    return;
  }
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kSlotBytes);
    Hand(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

void DecodeAhead::Hand(std::string_view bytes) {
  m_free.acquire();
  const std::size_t slot = m_filling;
  m_filling = (m_filling + 1) % kSlots;
  m_slotSizes[slot] = decode::KeepBase64Characters(bytes, m_slots.get() + slot * kSlotStride);
  m_full.release();
  if (!m_thread.joinable()) {
    m_full.acquire();
    DecodeSlot(slot);
    m_decoding = m_filling;
    m_free.release();
  }
}

void DecodeAhead::DecodeSlot(std::size_t slot) {
  if (m_failed) {
    return;
  }
  const std::string_view packed(m_slots.get() + slot * kSlotStride, m_slotSizes[slot]);
  try {
    m_current->Write(std::string_view(m_decoded.get(), m_decoder.DecodePackedInto(packed, m_decoded.get())));
  } catch (const std::exception&) {
    // On the decoding thread nothing may escape; the run is then saved
    // the ordinary way, which reports what goes wrong.
    m_failed = true;
  }
}

void DecodeAhead::DecodeOnThread() {
  for (;;) {
    m_full.acquire();
    if (m_stopping) {
      return;
    }
    DecodeSlot(m_decoding);
    m_decoding = (m_decoding + 1) % kSlots;
    m_free.release();
  }
}

void DecodeAhead::WaitForSlots() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    m_free.acquire();
  }
  m_free.release(kSlots);
}

void DecodeAhead::End(std::uint64_t textEnd, std::uint64_t end) {
  if (!m_current) {
    return;
  }
  WaitForSlots();
  if (!m_failed) {
    try {
      const EncodedEnd encodedEnd = m_decoder.Unfinished() ? EncodedEnd::CutShort : EncodedEnd::Whole;
      std::string tail;
      m_decoder.Finish(tail);
      m_current->Write(tail);
      // Ends the digest, and with it the thread a large hashed run writes
      // and hashes on, instead of keeping it idle until the run is taken.
      m_current->ContentSha256();
      m_runs.push_back({m_start, textEnd, end, std::move(m_current), encodedEnd});
    } catch (const common::Error&) {
    }
  }
  m_current.reset();
}

std::optional<EncodedEnd> DecodeAhead::Take(std::uint64_t start, std::uint64_t end, output::OutputFile& out) {
  const auto run = std::find_if(m_runs.begin(), m_runs.end(), [&](const Run& candidate) {
    return candidate.file && candidate.start == start && end >= candidate.textEnd && end <= candidate.end;
  });
  if (run == m_runs.end()) {
    return std::nullopt;
  }
  try {
    out.TakeOver(std::move(*run->file));
  } catch (const common::Error&) {
    return std::nullopt;
  }
  run->file.reset();
  return run->encodedEnd;
}

} // namespace pw::extract::mime
