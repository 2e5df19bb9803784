// SPDX-License-Identifier: GPL-3.0-or-later
// Splits one mbox file and says how fast: the messages found, the bytes
// read, the time and the throughput. Run under /usr/bin/time -v for the
// peak memory (bench/mbox_split_throughput.py does both).
//
// Usage: mbox_split MBOX [BLOCK_BYTES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/error.h"
#include "extract/mailbox/mbox_splitter.h"

using namespace pw::extract::mailbox;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s MBOX [BLOCK_BYTES]\n", argv[0]);
    return 2;
  }
  const std::size_t blockSize = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : MboxSplitter::kDefaultBlockSize;
  try {
    const auto start = std::chrono::steady_clock::now();
    FileSource file(argv[1]);
    MboxSplitter splitter(file, blockSize);
    std::uint64_t messages = 0, prefixes = 0, messageBytes = 0;
    while (const auto entry = splitter.Next()) {
      if (entry->kind == MboxEntry::Kind::Message) {
        ++messages;
        messageBytes += entry->length;
      } else {
        ++prefixes;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(file.size()) / 1e6;
    std::printf("file bytes %llu, messages %llu, message bytes %llu, prefixes %llu\n",
                static_cast<unsigned long long>(file.size()), static_cast<unsigned long long>(messages),
                static_cast<unsigned long long>(messageBytes), static_cast<unsigned long long>(prefixes));
    std::printf("seconds %.3f, MB/s %.0f\n", seconds, megabytes / seconds);
  } catch (const pw::common::Error& error) {
    std::fprintf(stderr, "mbox_split: %s\n", error.what());
    return 1;
  }
  return 0;
}
