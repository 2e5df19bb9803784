// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>

namespace pw::fuzz {

/// Stops the fuzzer on a broken invariant, naming the line that checks it.
inline void Check(bool condition, int line) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken at line %d\n", line);
    std::abort();
  }
}

} // namespace pw::fuzz
