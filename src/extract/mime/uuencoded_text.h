// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Uuencoded files written into the plain text of a part, which older mail
// programs send instead of attachments. Private to extract/mime.

#include <string>
#include <vector>

#include "extract/decode/uuencode_blocks.h"
#include "extract/mime/encoded_end.h"
#include "extract/mime/gmime_ptr.h"
#include "extract/mime/stream_reading.h"

namespace pw::extract::mime {

/// True for a leaf part of plain text (text/plain, also by default).
bool IsPlainTextPart(GMimeObject* object);

/// The uuencoded files in the text of the body `raw`, as its transfer
/// encoding `encoding` decodes it (an x-uuencode body is read as it stands:
/// it is such a file), in order. The body is read once, piece by piece, so
/// memory does not grow with it, however large. Throws common::Error
/// naming the message file `path` when it cannot be read.
std::vector<decode::UuencodeBlock> FindUuencodedBlocks(GMimeStream* raw, GMimeContentEncoding encoding,
                                                       const std::string& path);

/// Passes the decoded bytes of `block`, one of FindUuencodedBlocks(raw,
/// encoding), to `sink`. CutShort when the text ends inside the block.
/// Throws as FindUuencodedBlocks.
EncodedEnd SaveUuencodedBlock(GMimeStream* raw, GMimeContentEncoding encoding, const decode::UuencodeBlock& block,
                              const ByteSink& sink, const std::string& path);

} // namespace pw::extract::mime
