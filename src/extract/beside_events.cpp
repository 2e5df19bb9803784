// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/beside_events.h"

#include <future>
#include <system_error>

namespace pw::extract {

void RunBesideEvents(common::Host& host, const std::function<void()>& step, std::chrono::milliseconds tick) {
  std::future<void> done;
  try {
    done = std::async(std::launch::async, step);
  } catch (const std::system_error&) {
    step(); // no thread to spare: the events wait instead
    return;
  }
  while (done.wait_for(tick) != std::future_status::ready) {
    host.LetEventsRun();
  }
  done.get();
}

} // namespace pw::extract
