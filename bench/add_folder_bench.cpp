// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a folder tree of 100,000 .eml files (10 x 10 x 10 folders of 100
// files each, plus a few files that the filters leave out) with the add-folder
// walk, as the window does it, minus the window. Counters: rows added, how
// often pending events ran, and the longest stretch without a chance for the
// window to handle events (the responsiveness that a user feels).
// Run: build/bin/add_folder_bench  (the tree of empty files is made in $TMPDIR
// before the first run and removed afterwards).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "common/statement_trap.h"
#include "filelist/add_folder.h"
#include "bench/bench_folders.h"
#include "support/silent_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A Host that keeps rows in a vector and times the gaps between events.
class BenchHost : public pw::test::SilentHost {
public:
  std::vector<std::string> rows;
  long eventsRun = 0;
  Clock::duration longestGap{};
  Clock::time_point lastEvents = Clock::now();

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::optional<std::string> RowText(int row) const override { return rows.at(static_cast<std::size_t>(row - 1)); }
  void AppendRow(const std::string& path) override { rows.push_back(path); }
  void LetEventsRun() override {
    const auto now = Clock::now();
    longestGap = std::max(longestGap, now - lastEvents);
    lastEvents = now;
    ++eventsRun;
  }
};

/// The tree, made once for all runs and removed at exit.
struct Tree : pw::bench::TempFolder {
  Tree() : TempFolder("pw-bench-tree") { pw::bench::MakeMailTree(path, true); }
};

void BM_AddFolderTree(benchmark::State& state) {
  static Tree tree;
  std::size_t rows = 0;
  long events = 0;
  double longestGapMs = 0;
  for (auto _ : state) {
    BenchHost host;
    pw::common::StatementTrap trap("in bench ");
    pw::filelist::AppendFilesOfTree(host, tree.path.string(), "*.eml", trap);
    rows = host.rows.size();
    events = host.eventsRun;
    longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(host.longestGap).count());
    benchmark::DoNotOptimize(host.rows.data());
  }
  if (rows != 100000) {
    state.SkipWithError(("expected 100000 rows, got " + std::to_string(rows)).c_str());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["events_run"] = static_cast<double>(events);
  state.counters["longest_gap_ms"] = longestGapMs;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_AddFolderTree)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
