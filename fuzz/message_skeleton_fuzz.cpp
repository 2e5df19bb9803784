// SPDX-License-Identifier: GPL-3.0-or-later
// The skeleton of a message: what is kept matches the file where the joins
// say, what is left out is Base64 body lines inside a long run, and the
// sink gets every long run's bytes exactly. The first input bytes choose the
// long-run length, the piece size and the most text kept. The line
// classifier's scalar loop finds the same first stray byte as its AVX2 kernel.
#include <string>
#include <string_view>
#include <vector>

#include "extract/mime/base64_lines.h"
#include "extract/decode/cpu_features.h"
#include "extract/mime/message_skeleton.h"
#include "fuzz/fuzz_check.h"
#include "support/skeleton_feeding.h"

using namespace pw;
using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const std::size_t longRun = 1 + data[0] % 64;
  const std::size_t piece = 1 + data[1] % 128;
  const std::size_t maxText = data[2] < 16 ? data[2] * 8 : size;
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const char* const textEnd = text.data() + text.size();
  {
    const char* const stray = extract::mime::FirstStrayByte(text.data(), textEnd);
    const extract::decode::ScopedAvx2Off scalar;
    Check(extract::mime::FirstStrayByte(text.data(), textEnd) == stray, __LINE__);
  }

  test::RecordingRunSink sink;
  extract::mime::SkeletonBuilder builder(0, maxText, &sink, longRun);
  test::FeedInLinePieces(builder, text, piece);
  const auto skeleton = builder.Finish();
  if (!skeleton) {
    Check(maxText < text.size(), __LINE__);
    return 0;
  }
  for (const auto& run : sink.runs) {
    Check(run.end <= text.size() && text.substr(run.start, run.end - run.start) == run.bytes, __LINE__);
    Check(run.textEnd <= run.end && run.end - run.textEnd <= 2, __LINE__);
  }
  Check(skeleton->text.size() <= maxText, __LINE__);
  const auto& joins = skeleton->joins;
  Check(!joins.empty() && joins[0].at == 0 && joins[0].fileOffset == 0, __LINE__);
  std::uint64_t fileEnd = 0; // where the previous piece ended in the file
  for (std::size_t i = 0; i < joins.size(); ++i) {
    const std::uint64_t at = joins[i].at;
    const std::uint64_t until = i + 1 < joins.size() ? joins[i + 1].at : skeleton->text.size();
    const std::uint64_t from = joins[i].fileOffset;
    Check(until >= at && from >= fileEnd && from + (until - at) <= text.size(), __LINE__);
    Check(skeleton->text.compare(at, until - at, text.substr(from, until - at)) == 0, __LINE__);
    if (from > fileEnd) {
      // Left out: whole Base64 lines inside one long run.
      const std::string_view gap = text.substr(fileEnd, from - fileEnd);
      Check(fileEnd > 0 && text[fileEnd - 1] == '\n' && gap.back() == '\n', __LINE__);
      Check(extract::mime::FirstStrayByte(gap.data(), gap.data() + gap.size()) == gap.data() + gap.size(), __LINE__);
      bool inRun = false;
      for (const auto& run : sink.runs) {
        inRun = inRun || (run.start < fileEnd && from < run.end);
      }
      Check(inRun, __LINE__);
    }
    Check(skeleton->FileOffset(at) == from, __LINE__);
    fileEnd = from + (until - at);
  }
  Check(fileEnd == text.size(), __LINE__);
  return 0;
}
