// SPDX-License-Identifier: GPL-3.0-or-later
// The add-folder command in the real window (offscreen): 100,000 .eml files
// in 10 x 10 x 10 folders, added with "Add All EML Files In Folder" into the
// list. Counters: rows, and the longest gap between two ticks of a 10 ms
// timer while the command runs (how long the window is unresponsive at
// worst). Run: build/bin/add_folder_window_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include "app/dialogs.h"
#include "app/form1.h"
#include "bench/bench_folders.h"

namespace {

namespace fs = std::filesystem;

/// Answers the extension prompt with "eml" and the picker with the tree;
/// every other dialog as if cancelled.
class BenchDialogs : public pw::app::Dialogs {
public:
  explicit BenchDialogs(QString folder) : m_folder(std::move(folder)) {}
  void ShowMessage(QWidget*, const QString&, const QString& text, Icon) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  std::optional<QString> PromptText(QWidget*, const QString&, const QString&, const QString&) override {
    return QStringLiteral("eml");
  }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return m_folder; }
  QStringList ChooseFiles(QWidget*, const QString&, const QString&) override { return {}; }

private:
  QString m_folder;
};

struct Tree : pw::bench::TempFolder {
  Tree() : TempFolder("pw-bench-window") { pw::bench::MakeMailTree(path, false); }
};

void BM_AddFolderInWindow(benchmark::State& state) {
  static Tree tree;
  double longestGapMs = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pw::bench::TempFolder settingsFolder("pw-bench-window");
    QSettings settings(QString::fromStdString((settingsFolder.path / "settings.ini").string()), QSettings::IniFormat);
    BenchDialogs dialogs(QString::fromStdString(tree.path.string()));
    auto form = std::make_unique<pw::app::Form1>(dialogs, settings, QCoreApplication::applicationDirPath());
    form->show();
    QApplication::processEvents();
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    state.ResumeTiming();

    timer.start(10);
    sinceTick.start();
    form->findChild<QPushButton*>(QStringLiteral("PushButton4"))->click();
    longest = std::max(longest, sinceTick.elapsed());
    timer.stop();

    state.PauseTiming();
    rows = form->findChild<QTreeWidget*>(QStringLiteral("ListView1"))->topLevelItemCount();
    longestGapMs = std::max(longestGapMs, static_cast<double>(longest));
    form.reset();
    state.ResumeTiming();
  }
  if (rows != 100000) {
    state.SkipWithError(("expected 100000 rows, got " + std::to_string(rows)).c_str());
  }
  state.counters["rows"] = rows;
  state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_AddFolderInWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
