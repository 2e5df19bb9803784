#pragma once

// Decodes the long Base64 runs of a large message while the file is read
// for its structure, so the attachment's bytes are read once. Private to
// src/extract.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "extract/base64.h"
#include "extract/message_skeleton.h"

namespace pw::extract {

class OutputFile;

/// A LongRunSink that decodes every long run into a file without a name in
/// the output folder. Which run is an attachment is known only once the
/// message is parsed: Take hands a run's file to the attachment whose body
/// it is; runs never taken are dropped with this object, unpublished. Only
/// the first 64 long runs of a message are decoded ahead. A run
/// that cannot be written (full disk, no such folder) is dropped quietly:
/// saving its attachment the ordinary way then reports the failure.
class DecodeAhead final : public LongRunSink {
public:
  /// `outputFolderText`: the output folder as the run names it.
  explicit DecodeAhead(std::string outputFolderText);
  ~DecodeAhead() override;
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  void Begin(std::uint64_t start) override;
  void Bytes(std::string_view bytes) override;
  void End(std::uint64_t textEnd, std::uint64_t end) override;

  /// When a run was decoded ahead whose text is exactly the Base64 body
  /// [start, end) of the file (up to the line break after it), makes `out`
  /// hold that run's decoded bytes and returns true; each run is given
  /// once. False, with `out` untouched, otherwise.
  bool Take(std::uint64_t start, std::uint64_t end, OutputFile& out);

private:
  struct Run {
    std::uint64_t start = 0;
    std::uint64_t textEnd = 0;
    std::uint64_t end = 0;
    std::unique_ptr<OutputFile> file;
  };

  std::string m_folderText;
  std::vector<Run> m_runs;
  std::unique_ptr<OutputFile> m_current; ///< the run being decoded, if any
  std::uint64_t m_start = 0;
  Base64StreamDecoder m_decoder;
  std::unique_ptr<char[]> m_decoded;
};

} // namespace pw::extract
