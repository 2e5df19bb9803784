// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

#include "common/host.h"

namespace pw::extract {

/// How often a step run beside the events lets them run.
inline constexpr std::chrono::milliseconds kEventTick{50};

/// Runs `step` on a thread of its own and, until it is done, lets the
/// host's pending events run every `tick`, so that a window stays
/// responsive through a long blocking call (a flush to a slow stick takes
/// many seconds). Rethrows what `step` threw. When no thread can be
/// started, `step` runs on the calling thread.
void RunBesideEvents(common::Host& host, const std::function<void()>& step,
                     std::chrono::milliseconds tick = kEventTick);

} // namespace pw::extract
