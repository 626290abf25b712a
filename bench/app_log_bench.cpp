// Log throughput: entries per second accepted by the queue, and entries per second written to
// app.log by the flush, with and without data maps.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_queue.h"
#include "core/utils/log_test_support.h"
#include "core/utils/platform_utils.h"

namespace {

using kv::AppLogger;
using kv::LogData;
using kv::LogLevel;

// Accepts every entry without touching a file.
class NullWriter : public kv::LogFileWriter {
 public:
  bool write(const kv::LogEntry&) override { return true; }
};

// One string, two integers and one floating-point value, so the run with data carries three kinds
// of value in each entry.
LogData sampleData() {
  return LogData{{"devicePath", "/dev/video0"}, {"width", 1920}, {"height", 1080}, {"fps", 29.97}};
}

// Members are destroyed in reverse order, so the logger goes first, while the probe and the
// temporary home are still there.
struct Bench {
  kvtest::ScopedHome home;
  kvtest::LoggerProbe probe;
  std::unique_ptr<AppLogger> logger;

  // BM_LogAccepted passes a NullWriter; BM_FlushToFile passes null, and its flush is the one that
  // writes app.log.
  explicit Bench(std::unique_ptr<kv::LogFileWriter> writer) {
    kv::PlatformUtils::setElinuxBuildForTesting(false);
    auto options = probe.options(std::move(writer));
    // Empty console and status sinks keep terminal output out of the measured time.
    options.console = [](LogLevel, std::string_view, std::string_view) {};
    options.status = [](const std::string&) {};
    logger = std::make_unique<AppLogger>(std::move(options));
    auto init = logger->initialize();  // completes at once
    // Whatever the setup queued is flushed here, before the timed loop starts.
    logger->flush();
  }
};

void BM_LogAccepted(benchmark::State& state) {
  const bool withData = state.range(0) != 0;
  Bench bench(std::make_unique<NullWriter>());
  const LogData data = withData ? sampleData() : LogData(nullptr);
  for (auto _ : state) {
    bench.logger->log("Frame statistics updated for the selected camera", "CameraStreamManager", LogLevel::info,
                      std::nullopt, data);
    // The flush runs inside the timed loop as soon as an entry fills the queue, so the next log
    // call finds room. Its cost is part of the figure, but with NullWriter it does no file work.
    if (bench.logger->queue().size() == kv::LogQueue::kCapacity) bench.logger->flush();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(withData ? "with data" : "without data");
}

void BM_FlushToFile(benchmark::State& state) {
  const bool withData = state.range(0) != 0;
  Bench bench(nullptr);
  const LogData data = withData ? sampleData() : LogData(nullptr);
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    // Filling the queue is left out of the time, so only the flush below is measured.
    state.PauseTiming();
    for (int i = 0; i < kBatch; ++i) {
      bench.logger->log("Frame statistics updated for the selected camera", "CameraStreamManager", LogLevel::info,
                        std::nullopt, data);
    }
    state.ResumeTiming();
    bench.logger->flush();
  }
  // Items are entries, not iterations: 10 iterations count as 10,000 entries.
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetLabel(withData ? "with data" : "without data");
}

}  // namespace

BENCHMARK(BM_LogAccepted)->Arg(0)->Arg(1);
BENCHMARK(BM_FlushToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
