// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/cpu_features.h"

namespace pw::extract::decode::detail {

namespace {

bool ProcessorHasAvx2() {
#ifdef PW_AVX2_KERNELS
  // Runs from a static initialiser, possibly before the runtime's own
  // detection: ask for it first.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

} // namespace

std::atomic<bool> g_useAvx2{ProcessorHasAvx2()};

} // namespace pw::extract::decode::detail
