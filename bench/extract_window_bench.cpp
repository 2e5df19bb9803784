// SPDX-License-Identifier: GPL-3.0-or-later
// The extraction run of the many-small corpus in the real window (offscreen:
// "Start Extracting Attachments" with its progress, captions and event
// chances) next to the command-line tool over the same messages, each into
// a fresh folder, alternating. The window should cost at most 10% more.
// Counters: messages, files written, and (on the window's row) its time as a
// ratio to the command line's.
// Corpus: $PW_BENCH_CORPUS, default /tmp/parcelwick-bench/corpora/many-small
// (made by bench/gen_corpus.py). Run: build/bin/extract_window_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include "app/dialogs.h"
#include "app/form1.h"
#include "bench/bench_folders.h"
#include "cli/extract_command.h"

namespace {

namespace fs = std::filesystem;

fs::path CorpusFolder() {
  const char* env = std::getenv("PW_BENCH_CORPUS");
  return env != nullptr ? fs::path(env) : fs::path("/tmp/parcelwick-bench/corpora/many-small");
}

/// Answers the extension prompt with "eml" and the picker with the corpus;
/// the closing message is counted, never shown.
class BenchDialogs : public pw::app::Dialogs {
public:
  explicit BenchDialogs(QString folder) : m_folder(std::move(folder)) {}
  void ShowMessage(QWidget*, const QString&, const QString& text, Icon) override { lastMessage = text; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  std::optional<QString> PromptText(QWidget*, const QString&, const QString&, const QString&) override {
    return QStringLiteral("eml");
  }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return m_folder; }
  QStringList ChooseFiles(QWidget*, const QString&, const QString&) override { return {}; }

  QString lastMessage;

private:
  QString m_folder;
};

/// The files of the run before (4,000 of them) are still being written
/// back; without this, each run would pay for the other's.
void WriteBackEarlierRuns() { ::sync(); }

std::size_t CountFiles(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

double g_cliSeconds = 0;    ///< best command-line run so far
double g_windowSeconds = 0; ///< best window run so far

void BM_CommandLine(benchmark::State& state) {
  const std::string corpus = CorpusFolder().string();
  std::size_t files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pw::bench::TempFolder out("pw-bench-extract");
    const std::string outText = out.path.string();
    const char* argv[] = {"parcelwick-extract", "-q", "-o", outText.c_str(), corpus.c_str()};
    std::ostringstream stdOut, stdErr;
    WriteBackEarlierRuns();
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    const int code = pw::cli::RunExtractCommand(5, argv, stdOut, stdErr);
    state.PauseTiming();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_cliSeconds = g_cliSeconds == 0 ? seconds : std::min(g_cliSeconds, seconds);
    files = CountFiles(out.path);
    if (code != pw::cli::kExitAllRead) {
      state.SkipWithError(stdErr.str().c_str());
    }
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(files);
}

void BM_Window(benchmark::State& state) {
  std::size_t files = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pw::bench::TempFolder out("pw-bench-extract");
    pw::bench::TempFolder settingsFolder("pw-bench-extract");
    QSettings settings(QString::fromStdString((settingsFolder.path / "settings.ini").string()), QSettings::IniFormat);
    BenchDialogs dialogs(QString::fromStdString(CorpusFolder().string()));
    auto form = std::make_unique<pw::app::Form1>(dialogs, settings, QCoreApplication::applicationDirPath());
    form->show();
    form->findChild<QPushButton*>(QStringLiteral("PushButton4"))->click(); // add the corpus folder
    form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(out.path.string()));
    QApplication::processEvents();
    rows = form->findChild<QTreeWidget*>(QStringLiteral("ListView1"))->topLevelItemCount();
    WriteBackEarlierRuns();
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    form->findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    state.PauseTiming();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_windowSeconds = g_windowSeconds == 0 ? seconds : std::min(g_windowSeconds, seconds);
    files = CountFiles(out.path);
    if (dialogs.lastMessage != QStringLiteral("Done.")) {
      state.SkipWithError(("the run ended with: " + dialogs.lastMessage.toStdString()).c_str());
    }
    form.reset();
    state.ResumeTiming();
  }
  state.counters["messages"] = rows;
  state.counters["files"] = static_cast<double>(files);
  if (g_cliSeconds > 0) {
    state.counters["window_to_cli"] = g_windowSeconds / g_cliSeconds;
  }
}

// Alternating, so both meet the same load on a shared machine.
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Window)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Window)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Window)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  if (!fs::exists(CorpusFolder() / "manifest.json")) {
    std::fprintf(stderr, "no corpus in %s: run bench/gen_corpus.py first\n", CorpusFolder().c_str());
    return 1;
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("best command line %.3f s, best window %.3f s: window / command line = %.2f\n", g_cliSeconds,
              g_windowSeconds, g_cliSeconds > 0 ? g_windowSeconds / g_cliSeconds : 0.0);
  return 0;
}
