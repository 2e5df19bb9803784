// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which optional processor instructions the decoders may use. Private to
// src/extract.

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
/// The AVX2 kernels are compiled in (they still run only when HasAvx2()).
#define PW_AVX2_KERNELS 1
#endif

namespace pw::extract::decode {

namespace detail {
/// Whether the AVX2 kernels run: the processor's answer, read once at
/// start-up, unless ScopedAvx2Off holds it down. Atomic so that a decoding
/// thread may read it while a test sets it; a relaxed load is a plain load.
extern std::atomic<bool> g_useAvx2;
} // namespace detail

/// True when the processor has AVX2 and no ScopedAvx2Off is alive. A load
/// of a cached flag, cheap enough for every call of a decoding loop.
inline bool HasAvx2() { return detail::g_useAvx2.load(std::memory_order_relaxed); }

/// For tests: while it lives HasAvx2() is false, so the scalar loops decode
/// long inputs too, as on a processor without AVX2. Restores the previous
/// answer when it ends.
class ScopedAvx2Off {
public:
  ScopedAvx2Off() : m_was(detail::g_useAvx2.exchange(false)) {}
  ~ScopedAvx2Off() { detail::g_useAvx2.store(m_was); }
  ScopedAvx2Off(const ScopedAvx2Off&) = delete;
  ScopedAvx2Off& operator=(const ScopedAvx2Off&) = delete;

private:
  bool m_was;
};

} // namespace pw::extract::decode
