#pragma once

// A GMime stream that appends what GMime writes to an OutputFile, so GMime
// can serialise straight into a safe output file. Private to src/extract.

#include <exception>

#include "extract/gmime_ptr.h"
#include "extract/output_file.h"

namespace pw::extract {

/// Where an output stream writes, and the first failure it met. The sink
/// must outlive every stream made for it. Exceptions never travel through
/// GMime: a failed write is kept here and GMime sees -1.
struct OutputSink {
  explicit OutputSink(OutputFile& file) : out(file) {}
  OutputFile& out;
  std::exception_ptr error;

  /// Throws the kept failure, if any.
  void RethrowError() const {
    if (error) {
      std::rethrow_exception(error);
    }
  }
};

/// A new write-only stream over `sink` (the caller owns the reference).
/// Flushing does nothing (the OutputFile writes out when it is published),
/// so nothing is ever synced to disk for each attachment.
GObjectPtr<GMimeStream> NewOutputStream(OutputSink& sink);

} // namespace pw::extract
