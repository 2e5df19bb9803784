// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/blocking_counter.h"

#include <array>
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pw::common {
namespace {

// The ring the decoding thread uses: two counters hand slots back and forth.
// Every value must arrive once and in order, however the threads interleave.
TEST(BlockingCounterTest, TwoCountersHandARingOfSlotsBetweenThreads) {
  constexpr std::size_t kSlots = 2;
  constexpr int kValues = 20000;
  std::array<int, kSlots> slots{};
  BlockingCounter free(kSlots);
  BlockingCounter full(0);
  std::vector<int> received;
  std::thread consumer([&] {
    for (int i = 0; i < kValues; ++i) {
      full.acquire();
      received.push_back(slots[static_cast<std::size_t>(i) % kSlots]);
      free.release();
    }
  });
  for (int i = 0; i < kValues; ++i) {
    free.acquire();
    slots[static_cast<std::size_t>(i) % kSlots] = i;
    full.release();
  }
  consumer.join();

  ASSERT_EQ(received.size(), static_cast<std::size_t>(kValues));
  for (int i = 0; i < kValues; ++i) {
    ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
  }
}

TEST(BlockingCounterTest, ReleasingSeveralWakesAWaiterForEach) {
  BlockingCounter counter(0);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] { counter.acquire(); });
  }
  counter.release(3);
  for (std::thread& waiter : waiters) {
    waiter.join(); // hangs (and the test times out) if a waiter is left asleep
  }
}

} // namespace
} // namespace pw::common
