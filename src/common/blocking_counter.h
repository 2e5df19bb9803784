// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace pw::common {

/// A counting semaphore that sleeps at once when it has to wait.
/// std::counting_semaphore spins on sched_yield first (libstdc++ 12): on a
/// busy machine every yield hands the core to another process for a whole
/// time slice, which made a 512 MiB attachment take 8 s instead of 0.6 s
/// beside two CPU-bound processes.
class BlockingCounter {
public:
  explicit BlockingCounter(std::size_t count) : m_count(count) {}

  /// Waits until the count is above zero, then takes one.
  void acquire() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_count > 0; });
    --m_count;
  }

  /// Gives back `n`.
  void release(std::size_t n = 1) {
    {
      const std::lock_guard lock(m_mutex);
      m_count += n;
    }
    m_changed.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_count;
};

} // namespace pw::common
