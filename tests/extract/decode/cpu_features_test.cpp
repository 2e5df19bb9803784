// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/cpu_features.h"

#include <gtest/gtest.h>

namespace pw::extract::decode {
namespace {

// When built with PW_AVX2_KERNELS, HasAvx2 must match the compiler's CPU check; without it,
// HasAvx2 is always false.
TEST(CpuFeaturesTest, HasAvx2IsTheProcessorsAnswer) {
#ifdef PW_AVX2_KERNELS
  __builtin_cpu_init();
  EXPECT_EQ(HasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(HasAvx2());
#endif
}

// ScopedAvx2Off nests: HasAvx2 stays false while any instance is alive and returns to the detected
// value once the outermost ends.
TEST(CpuFeaturesTest, ScopedAvx2OffHoldsItDownUntilTheOutermostEnds) {
  const bool detected = HasAvx2();
  {
    const ScopedAvx2Off off;
    EXPECT_FALSE(HasAvx2());
    {
      const ScopedAvx2Off inner;
      EXPECT_FALSE(HasAvx2());
    }
    EXPECT_FALSE(HasAvx2()) << "the inner one ends, the outer one still holds";
  }
  EXPECT_EQ(HasAvx2(), detected);
}

} // namespace
} // namespace pw::extract::decode
