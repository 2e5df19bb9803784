// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs tests of the decoders and the line classifier once with the AVX2
// kernels and once without: on a processor with AVX2 the scalar loops
// would otherwise only ever see the last few bytes of an input.

#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "extract/decode/cpu_features.h"

namespace pw::test {

/// Which loops decode: the AVX2 kernels where the processor has them, or
/// the scalar loops only, as on a processor without AVX2.
enum class Simd { Detected, ScalarOnly };

inline auto EachSimd() { return ::testing::Values(Simd::Detected, Simd::ScalarOnly); }

inline std::string SimdName(Simd simd) { return simd == Simd::Detected ? "Detected" : "ScalarOnly"; }

/// Turns the AVX2 kernels off while it lives when `simd` says so.
class SimdChoice {
public:
  explicit SimdChoice(Simd simd) {
    if (simd == Simd::ScalarOnly) {
      m_off.emplace();
    }
  }

private:
  std::optional<extract::decode::ScopedAvx2Off> m_off;
};

/// Fixture of tests that run once per Simd choice: instantiate with
/// EachSimd() and SimdTestName.
class SimdTest : public ::testing::TestWithParam<Simd> {
private:
  SimdChoice m_choice{GetParam()};
};

inline std::string SimdTestName(const ::testing::TestParamInfo<Simd>& info) { return SimdName(info.param); }

/// Fixture of a table of cases that runs once per Simd choice: instantiate
/// with ::testing::Combine(cases, EachSimd()) and SimdCaseName. A case
/// names itself with a `name` member.
template <typename Case>
class SimdCasesTest : public ::testing::TestWithParam<std::tuple<Case, Simd>> {
protected:
  const Case& TestCase() const { return std::get<0>(this->GetParam()); }

private:
  SimdChoice m_choice{std::get<1>(this->GetParam())};
};

template <typename Case>
std::string SimdCaseName(const ::testing::TestParamInfo<std::tuple<Case, Simd>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + SimdName(std::get<1>(info.param));
}

} // namespace pw::test
