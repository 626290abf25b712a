// Log export of six full log files (10 MiB each) through the export dialog: the time from Export
// to the written archive, and the longest time the UI thread went without handling its events
// (measured by a 5 ms timer) meanwhile.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/export_log_dialog.h"
#include "support/event_loop.h"

namespace {

constexpr qint64 kFileBytes = 10 * 1024 * 1024;

// Log-like lines with varying numbers, so the archive compresses as real logs do.
void writeLogFile(const QString& path, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray text;
  text.reserve(kFileBytes + 256);
  while (text.size() < kFileBytes) {
    text += "2025-03-04 09:05:07.";
    text += QByteArray::number(random.bounded(1000));
    text += " | INFO | CameraStreamManager | Frame statistics updated | devicePath=/dev/video0 fps=";
    text += QByteArray::number(random.bounded(2900, 3100) / 100.0, 'f', 2);
    text += " frame=";
    text += QByteArray::number(random.generate());
    text += "\n";
  }
  text.truncate(kFileBytes);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text);
}

void BM_ExportSixFullLogFiles(benchmark::State& state) {
  QTemporaryDir dir;
  const QString logs = dir.filePath("logs");
  QDir().mkpath(logs);
  writeLogFile(logs + "/app.log", 1);
  for (int i = 1; i <= 5; ++i) writeLogFile(logs + "/app.log." + QString::number(i), 1 + i);
  QWidget window;
  window.resize(1400, 900);
  window.show();

  double longestStallMs = 0;
  qint64 archiveBytes = 0;
  int run = 0;
  for (auto _ : state) {
    kv::ExportLogDialog::Environment env;
    env.documentsFolder = [&] { return dir.filePath("out"); };
    env.logFolder = [&] { return logs; };
    env.flushLog = [] {};
    auto* dialog = new kv::ExportLogDialog(&window, env);
    dialog->open();
    const QString name = "bench_" + QString::number(++run) + ".zip";
    dialog->fileNameField()->setText(name);
    QPointer<kv::ExportLogDialog> watched(dialog);
    // The log folder is listed off the UI thread: Export finds nothing to pack before that.
    if (!kvtest::waitUntil([&] { return !dialog->isFindingLogFiles(); }, 60000) || dialog->logFiles().size() != 6) {
      state.SkipWithError("the dialog did not find the six log files");
      delete dialog;
      break;
    }

    QElapsedTimer sinceTick;
    sinceTick.start();
    double stall = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stall = std::max(stall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    ticker.start(5);
    QElapsedTimer total;
    total.start();
    dialog->startExport();
    // A written archive closes the dialog; a failed export leaves it open and idle.
    kvtest::waitUntil([&] { return watched.isNull() || !watched->isExporting(); }, 600000);
    state.SetIterationTime(static_cast<double>(total.nsecsElapsed()) / 1e9);
    if (watched) {
      state.SkipWithError(watched->isExporting() ? "the export did not end" : "the export failed");
      delete dialog;
      break;
    }
    ticker.stop();
    longestStallMs = std::max(longestStallMs, stall);
    archiveBytes = QFileInfo(dir.filePath("out/" + name)).size();
  }
  state.counters["longest_ui_stall_ms"] = longestStallMs;
  state.counters["archive_MiB"] = static_cast<double>(archiveBytes) / (1024.0 * 1024.0);
  state.counters["input_MiB"] = 6 * static_cast<double>(kFileBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportSixFullLogFiles)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
