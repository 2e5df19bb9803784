// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace pw::extract::output {

class Sha256;

/// Writes blocks to a file on a thread of its own, so that the caller fills
/// the next blocks while the handed ones go into the page cache. It owns a
/// small ring of blocks and takes no other memory while it runs. Given a
/// digest, the thread also adds each block to it before writing it, so
/// hashing runs alongside the caller too.
class BackgroundWriter {
public:
  /// 64 KiB writes: larger ones make ext4 put the data in large page-cache
  /// folios, which measured several times slower to fill
  /// (bench/extract_large_attachment.py).
  static constexpr std::size_t kWriteBlockBytes = 64 * 1024;
  /// Four blocks: what the Base64 decoder hands over at a time (about
  /// 192 KiB) fits into the free ones, so the caller goes back to decoding
  /// without waiting for the thread. With two blocks it waited within every
  /// such piece and the whole ran slower than writing on its own thread.
  static constexpr std::size_t kBlocks = 4;

  /// Starts the thread writing to `fd`, which stays the caller's and must
  /// stay open until this object is gone. With `hash`, each block goes into
  /// that digest, in order, before it is written (also when an earlier
  /// write failed); the caller leaves the digest alone until Wait returned
  /// or this object is gone, and learns of a failed Update from the
  /// digest's Hex. Throws std::system_error when no thread can be started.
  explicit BackgroundWriter(int fd, Sha256* hash = nullptr);
  /// Stops the thread and joins it. Blocks handed and not yet begun are
  /// dropped (the file is being abandoned); never throws.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  /// The block the caller fills now, kWriteBlockBytes long. It changes with Hand.
  char* block() const { return m_blocks.get() + m_filling * kWriteBlockBytes; }

  /// Hands the first `bytes` of block() to the thread and moves on to the
  /// next block, waiting until the thread has written what that one held.
  /// Returns 0, or the errno of a write that failed before; then nothing is
  /// handed.
  int Hand(std::size_t bytes);

  /// Waits until every handed block is written. Returns 0, or the errno of
  /// the first write that failed.
  int Wait();

private:
  void Run();

  int m_fd;
  Sha256* m_hash; ///< the thread's alone while it runs
  std::unique_ptr<char[]> m_blocks;
  std::size_t m_filling = 0; ///< the caller's block: (m_first + m_handed) % kBlocks between calls
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Under m_mutex:
  std::size_t m_first = 0;  ///< the oldest handed block, the next to write
  std::size_t m_handed = 0; ///< blocks handed and not yet written
  std::array<std::size_t, kBlocks> m_sizes{};
  int m_error = 0; ///< errno of the first failed write
  bool m_stopping = false;
  std::thread m_thread; ///< last: starts once the rest is ready
};

} // namespace pw::extract::output
