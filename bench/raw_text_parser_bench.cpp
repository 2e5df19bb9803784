// SPDX-License-Identifier: GPL-3.0-or-later
// ParseTextAttach on one large message of many inline Base64 parts: 2,000
// parts in 64 MiB, and the same parts in smaller numbers, so that the time
// per MiB shows that the scan stays linear in the size of the message.
// Run: build/bin/raw_text_parser_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <string>

#include "extract/rawtext/raw_text_parser.h"
#include "support/mime_text.h"
#include "support/silent_host.h"

namespace {

constexpr std::size_t kPartBytes = (64u << 20) / 2000; // message bytes per part

/// A Host that only counts what the parser shows.
class QuietHost : public pw::test::SilentHost {
public:
  using SilentHost::SilentHost;
  void SetProgressText(const std::string&) override { ++progressTexts; }

  long progressTexts = 0;
};

/// A multipart message of `parts` inline Base64 parts of about kPartBytes
/// each, lines of 76 characters ending in CR LF.
std::string MakeMessage(int parts) {
  std::string text = "From: bench@example.org\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/related; boundary=\"=_bench\"\r\n\r\n";
  text.reserve(static_cast<std::size_t>(parts) * kPartBytes + 4096);
  for (int part = 1; part <= parts; ++part) {
    const std::size_t start = text.size();
    const std::string number = std::to_string(part);
    text += "--=_bench\r\nContent-Type: application/octet-stream; name=\"part " + number +
            ".bin\"\r\nContent-Disposition: inline; filename=\"part " + number +
            ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // Lines of 76 characters and CR LF, 57 bytes each, up to kPartBytes.
    const std::size_t lines = (kPartBytes - (text.size() - start)) / 78;
    text += pw::test::Base64Lines(pw::test::RandomBytes(lines * 57, static_cast<unsigned>(part)));
  }
  text += "--=_bench--\r\n";
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.string());
  }
  std::fclose(file);
}

void BM_ParseTextAttach(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  const auto root = std::filesystem::temp_directory_path() / ("pw-rawtext-bench-" + std::to_string(::getpid()));
  const auto out = root / "out";
  std::filesystem::create_directories(out);
  const std::string message = MakeMessage(parts);
  const std::string path = (root / "Big.eml").string();
  WriteFile(path, message);

  QuietHost host(out.string() + "/");
  long files = 0;
  for (auto _ : state) {
    pw::common::SessionState runState;
    pw::extract::rawtext::ParseTextAttach(path, host, runState);
    state.PauseTiming();
    files = std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator());
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      std::filesystem::remove(entry.path());
    }
    if (files != parts || !runState.unrecognizedFilesList.empty()) {
      state.SkipWithError("the parts were not all written");
    }
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
  state.counters["message_MiB"] = static_cast<double>(message.size()) / (1 << 20);
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ParseTextAttach)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
