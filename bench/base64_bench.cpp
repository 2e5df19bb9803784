// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 decoding speed on 64 MiB of line-wrapped Base64 (76 characters and
// CR LF per line, as in a message body), in decoded bytes per second, next
// to coreutils `base64 -d` on the same text in the same run. The figures to
// compare are printed by bench/base64_vs_coreutils.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extract/decode/base64_lenient.h"
#include "extract/decode/base64_strict.h"
#include "support/mime_text.h"

extern char** environ;

namespace {

constexpr std::size_t kInputBytes = 64u << 20;
constexpr std::size_t kLineChars = 76;

/// Random bytes encoded as lines of 76 characters ending in `lineBreak`,
/// about 64 MiB in all.
struct Input {
  std::string text;
  std::size_t decodedBytes = 0;
};

Input MakeInput(const std::string& lineBreak) {
  const std::size_t lines = kInputBytes / (kLineChars + 2);
  Input input;
  input.decodedBytes = lines * kLineChars / 4 * 3;
  input.text = pw::test::Base64Lines(pw::test::RandomBytes(input.decodedBytes, 42), lineBreak, kLineChars);
  return input;
}

const Input& CrLfInput() {
  static const Input input = MakeInput("\r\n");
  return input;
}

const Input& LfInput() {
  static const Input input = MakeInput("\n");
  return input;
}

/// A temporary file holding `text`, removed at exit.
class TempFile {
public:
  explicit TempFile(const std::string& text) {
    char pattern[] = "/tmp/pw-base64-bench-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
      throw std::runtime_error("cannot create a temporary file in /tmp");
    }
    m_path = pattern;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
      if (put <= 0) {
        ::close(fd);
        throw std::runtime_error("cannot write " + m_path);
      }
      done += static_cast<std::size_t>(put);
    }
    ::close(fd);
  }
  ~TempFile() { ::unlink(m_path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

void BM_Base64Decode(benchmark::State& state) {
  const Input& input = CrLfInput();
  for (auto _ : state) {
    std::string bytes = pw::extract::decode::Base64Decode(input.text);
    if (bytes.size() != input.decodedBytes) {
      state.SkipWithError("wrong decoded size");
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.decodedBytes));
  state.counters["input_MiB"] = static_cast<double>(input.text.size()) / (1 << 20);
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64StreamDecoder(benchmark::State& state) {
  const Input& input = CrLfInput();
  constexpr std::size_t kChunk = 64 * 1024;
  for (auto _ : state) {
    pw::extract::decode::Base64StreamDecoder decoder;
    std::string bytes;
    bytes.reserve(input.decodedBytes + 4);
    for (std::size_t at = 0; at < input.text.size(); at += kChunk) {
      decoder.Decode(std::string_view(input.text).substr(at, kChunk), bytes);
    }
    decoder.Finish(bytes);
    if (bytes.size() != input.decodedBytes) {
      state.SkipWithError("wrong decoded size");
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.decodedBytes));
}
BENCHMARK(BM_Base64StreamDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Runs coreutils `base64` with `args` on `file`, output thrown away, and
/// adds the CPU seconds (user and system) the process used to `cpuSeconds`.
bool RunCoreutils(const std::string& file, std::vector<std::string> args, double& cpuSeconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), "base64");
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "base64", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return false;
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// coreutils on the very same CR LF text: it needs --ignore-garbage to pass
/// over the carriage returns.
void BM_CoreutilsBase64DecodeSameInput(benchmark::State& state) {
  const Input& input = CrLfInput();
  const TempFile file(input.text);
  double cpuSeconds = 0;
  for (auto _ : state) {
    if (!RunCoreutils(file.path(), {"-d", "-i"}, cpuSeconds)) {
      state.SkipWithError("base64 -d -i failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.decodedBytes));
  // Its own CPU time, for a comparison that other load on the machine
  // does not skew (the CPU column above is only this process's).
  state.counters["child_cpu_s"] = cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CoreutilsBase64DecodeSameInput)->Unit(benchmark::kMillisecond)->UseRealTime();

/// coreutils on its own favourite form: the same lines ending in LF only.
void BM_CoreutilsBase64DecodeLfInput(benchmark::State& state) {
  const Input& input = LfInput();
  const TempFile file(input.text);
  double cpuSeconds = 0;
  for (auto _ : state) {
    if (!RunCoreutils(file.path(), {"-d"}, cpuSeconds)) {
      state.SkipWithError("base64 -d failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.decodedBytes));
  // Its own CPU time, for a comparison that other load on the machine
  // does not skew (the CPU column above is only this process's).
  state.counters["child_cpu_s"] = cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CoreutilsBase64DecodeLfInput)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
