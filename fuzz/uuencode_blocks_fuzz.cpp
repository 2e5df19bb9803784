// SPDX-License-Identifier: GPL-3.0-or-later
// The uuencode block scanner on any text: the same blocks however the text
// is split, each inside the text, in order, starting at its "begin" line,
// and decodable by the uudecoder.
#include <string>
#include <string_view>

#include "extract/decode/uudecode_stream_decoder.h"
#include "extract/decode/uuencode_blocks.h"
#include "fuzz/fuzz_check.h"

using namespace pw;
using pw::fuzz::Check;

namespace {

bool SameBlocks(const std::vector<extract::decode::UuencodeBlock>& a,
                const std::vector<extract::decode::UuencodeBlock>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].begin != b[i].begin || a[i].end != b[i].end || a[i].ended != b[i].ended ||
        a[i].cutShort != b[i].cutShort) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto whole = extract::decode::FindUuencodeBlocks(text);
  extract::decode::UuencodeBlockScanner scanner;
  const std::size_t step = size == 0 ? 1 : (data[0] % 13) + 1;
  for (std::size_t pos = 0; pos < size; pos += step) {
    scanner.Feed(text.substr(pos, step));
  }
  scanner.Finish();
  Check(SameBlocks(whole, scanner.blocks()), __LINE__);

  std::uint64_t previousEnd = 0;
  for (const auto& block : whole) {
    Check(block.begin >= previousEnd && block.begin < block.end && block.end <= size, __LINE__);
    Check(block.begin == 0 || text[block.begin - 1] == '\n', __LINE__);
    const std::string_view lines = text.substr(block.begin, block.end - block.begin);
    Check(lines.substr(0, 6) == "begin ", __LINE__);
    Check(!(block.ended && block.cutShort), __LINE__);
    Check(!block.cutShort || block.end == size ||
              text.substr(block.end).find_first_not_of("\r\n") == std::string_view::npos,
          __LINE__);
    // The decoder reads the block's lines as one uuencoded body: at most 63
    // bytes a line (a line short of characters decodes them as zeros), and
    // a line takes at least two bytes of text with its line break.
    extract::decode::UudecodeStreamDecoder decoder;
    std::string decoded;
    decoder.Decode(lines, decoded);
    decoder.Finish(decoded);
    Check(decoded.size() <= 32 * lines.size(), __LINE__);
    previousEnd = block.end;
  }
  return 0;
}
