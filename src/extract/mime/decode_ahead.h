// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decodes the long Base64 runs of a large message while the file is read
// for its structure, so the attachment's bytes are read once. Private to
// src/extract.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/blocking_counter.h"
#include "extract/decode/base64_lenient.h"
#include "extract/mime/encoded_end.h"
#include "extract/mime/message_skeleton.h"

namespace pw::extract::output {
class OutputFile;
} // namespace pw::extract::output

namespace pw::extract::mime {

/// A LongRunSink that decodes every long run into a file without a name in
/// the output folder. Which run is an attachment is known only once the
/// message is parsed: Take hands a run's file to the attachment whose body
/// it is; runs never taken are dropped with this object, unpublished. Only
/// the first 64 long runs of a message are decoded ahead. A run that cannot
/// be written (full disk, no such folder) is dropped quietly: saving its
/// attachment the ordinary way then reports the failure.
///
/// The caller's thread, which reads the file, only packs each run's Base64
/// characters aside; a thread of this object's own decodes and writes them,
/// so reading and writing run on both cores.
class DecodeAhead final : public LongRunSink {
public:
  /// `outputFolderText` gives the output folder as the run names it; it is
  /// asked once, when the first long run begins (a small message never
  /// asks it). With `hashRuns`, each run's file computes its SHA-256 as it
  /// is written (OutputFile::HashContent), on the decoding thread.
  explicit DecodeAhead(std::function<std::string()> outputFolderText, bool hashRuns = false);
  /// Stops and joins the decoding thread; drops every run not taken.
  ~DecodeAhead() override;
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  void Begin(std::uint64_t start) override;
  void Bytes(std::string_view bytes) override;
  void End(std::uint64_t textEnd, std::uint64_t end) override;

  /// When a run was decoded ahead whose text is exactly the Base64 body
  /// [start, end) of the file (up to the line break after it), makes `out`
  /// hold that run's decoded bytes and returns how its text ended (cut short
  /// inside a group or not); each run is given once. Nothing, with `out`
  /// untouched, otherwise.
  std::optional<EncodedEnd> Take(std::uint64_t start, std::uint64_t end, output::OutputFile& out);

private:
  struct Run {
    std::uint64_t start = 0;
    std::uint64_t textEnd = 0;
    std::uint64_t end = 0;
    std::unique_ptr<output::OutputFile> file;
    EncodedEnd encodedEnd = EncodedEnd::Whole;
  };

  /// Encoded bytes packed into one slot for the decoding thread, at most;
  /// a slot has room for 8 more (KeepBase64Characters).
  static constexpr std::size_t kSlotBytes = 128 * 1024;
  static constexpr std::size_t kSlotStride = kSlotBytes + 8;
  static constexpr std::size_t kSlots = 2;

  void Hand(std::string_view bytes);
  void DecodeSlot(std::size_t slot);
  void WaitForSlots();
  void DecodeOnThread();

  std::function<std::string()> m_outputFolderText;
  std::optional<std::string> m_folderText; ///< once asked
  bool m_hashRuns = false;
  std::vector<Run> m_runs;
  std::unique_ptr<output::OutputFile> m_current; ///< the run being decoded, if any
  std::uint64_t m_start = 0;
  decode::Base64StreamDecoder m_decoder; ///< the decoding thread's while a run is handed
  std::unique_ptr<char[]> m_decoded;
  std::atomic<bool> m_failed{false}; ///< the current run could not be written

  std::unique_ptr<char[]> m_slots; ///< kSlots slots of kSlotStride
  std::size_t m_slotSizes[kSlots] = {};
  std::size_t m_filling = 0;  ///< the caller's next slot
  std::size_t m_decoding = 0; ///< the thread's next slot
  common::BlockingCounter m_free{kSlots};
  common::BlockingCounter m_full{0};
  std::atomic<bool> m_stopping{false};
  std::thread m_thread; ///< started with the first run; none: decoded on the caller's thread
};

} // namespace pw::extract::mime
