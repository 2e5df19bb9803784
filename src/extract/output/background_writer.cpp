// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/background_writer.h"

#include <exception>
#include <string_view>

#include "common/file_io.h"
#include "extract/output/sha256.h"

namespace pw::extract::output {

BackgroundWriter::BackgroundWriter(int fd, Sha256* hash)
    : m_fd(fd), m_hash(hash), m_blocks(std::make_unique_for_overwrite<char[]>(kBlocks * kWriteBlockBytes)),
      m_thread([this] { Run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

int BackgroundWriter::Hand(std::size_t bytes) {
  std::unique_lock lock(m_mutex);
  if (m_error != 0) {
    return m_error;
  }
  m_sizes[m_filling] = bytes;
  ++m_handed;
  m_changed.notify_all();
  // The next block is free once the thread is no longer behind by all of them.
  m_changed.wait(lock, [this] { return m_handed < kBlocks; });
  m_filling = (m_filling + 1) % kBlocks;
  return 0;
}

int BackgroundWriter::Wait() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_handed == 0; });
  return m_error;
}

void BackgroundWriter::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_handed > 0 || m_stopping; });
    if (m_stopping) {
      return;
    }
    // The caller leaves handed blocks alone until m_handed counts them out.
    const char* data = m_blocks.get() + m_first * kWriteBlockBytes;
    const std::size_t bytes = m_sizes[m_first];
    const bool failed = m_error != 0; // the file is lost already: write no more
    lock.unlock();
    if (m_hash != nullptr) {
      try {
        m_hash->Update(std::string_view(data, bytes));
      } catch (const std::exception&) {
        // Nothing may escape this thread: the digest remembers its failure
        // and refuses to give a value.
      }
    }
    const int error = failed ? 0 : common::WriteAll(m_fd, data, bytes);
    lock.lock();
    if (m_error == 0) {
      m_error = error;
    }
    m_first = (m_first + 1) % kBlocks;
    --m_handed;
    m_changed.notify_all();
  }
}

} // namespace pw::extract::output
