// A 128 MiB firmware download from the local test server through the real HTTP client and
// repository: throughput and the growth of the resident memory while it runs (goal: under 32 MiB).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "features/firmware_management/data/repositories/firmware_download_repository_impl.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"

namespace {

// Downloads one file per iteration into a temporary folder and measures speed and memory together.
// A 5 ms timer on the same thread samples resident memory while the awaited download lets the
// event loop run, and the highest sample minus the baseline becomes the growth. The size on disk
// is reported beside the rate, so a short file shows up in the results.
constexpr int64_t kFileBytes = 128LL * 1024 * 1024;

// VmRSS of this process in KiB.
int64_t residentKiB() {
  // Reads the first word of each line and drops the rest until the key matches. Gives 0 when the
  // file can't be opened or has no such key.
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      int64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

void BM_FirmwareDownload(benchmark::State& state) {
  kvtest::LocalHttpServer server;
  kvtest::LocalHttpServer::Response file;
  file.generatedBytes = kFileBytes;
  server.on("/fw/big.img", file);
  QTemporaryDir folder;
  const std::string savePath = (folder.path() + "/big.img").toStdString();
  kv::FirmwareDownloadRepositoryImpl repository(kv::FirmwareDownloadRepositoryImpl::Options{});

  for (auto _ : state) {
    const int64_t baselineKiB = residentKiB();
    // Starting at the baseline keeps the growth from going below zero.
    int64_t peakKiB = baselineKiB;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peakKiB = std::max(peakKiB, residentKiB()); });
    sampler.start(5);

    QElapsedTimer timer;
    timer.start();
    auto result = kvtest::run(repository.downloadFirmware(savePath, server.url("/fw/big.img")), 600000);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    sampler.stop();
    // Catches growth since the last tick, or all of it if the download ended before the first.
    peakKiB = std::max(peakKiB, residentKiB());
    state.SetIterationTime(seconds);

    if (result.isLeft()) {
      state.SkipWithError(result.leftValue().message().c_str());
      return;
    }
    // A download that takes 2 s gives 128 / 2 = 64 MiB/s.
    state.counters["MiB_per_s"] = static_cast<double>(kFileBytes) / (1024.0 * 1024.0) / seconds;
    state.counters["rss_growth_MiB"] = static_cast<double>(peakKiB - baselineKiB) / 1024.0;
    state.counters["file_MiB"] =
        static_cast<double>(QFile(QString::fromStdString(savePath)).size()) / (1024.0 * 1024.0);
    QFile::remove(QString::fromStdString(savePath));
  }
}

BENCHMARK(BM_FirmwareDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Ends the process at once, without running static destructors or that of `app`.
  std::_Exit(0);
}
