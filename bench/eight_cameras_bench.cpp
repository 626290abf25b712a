// Eight simulated cameras streaming 1920x1080 YUY2 at 30 fps at once, each through its own
// worker into its texture, with the frame rates published in the frame-rate state. Reports the
// lowest rate any camera showed in that state over 20 s, the UI thread's longest stall and the
// process's CPU time per frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "bench_support.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/plugin_library.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "support/event_loop.h"

namespace {

constexpr int kCameras = 8;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using kvbench::cameraPath;
using kvbench::cpuSeconds;

void BM_EightCameras(benchmark::State& state) {
  const int measureSeconds = static_cast<int>(state.range(0));
  auto opened = kvbench::openCameras(kvbench::cameraSet(kCameras, "Kovira USB ", kWidth, kHeight), kCameras);
  if (!opened) {
    state.SkipWithError("camera did not initialise");
    return;
  }
  std::map<std::string, kv::KyCameraHandle> handles = std::move(*opened);
  kv::TextureManager textures;
  // There is no grid view here to ask for textures, so each camera gets its own before its stream
  // starts.
  for (int i = 0; i < kCameras; ++i) kvtest::run(textures.getTextureForCamera(cameraPath(i), kWidth, kHeight));
  kv::CameraStreamEnvironment environment;
  environment.cameraHandle = [&handles](const std::string& p) -> std::optional<kv::KyCameraHandle> {
    return handles.at(p);
  };
  environment.uniqueId = [&textures](const std::string& p) { return textures.getUniqueIdForDevicePath(p); };
  // Outlives the container declared after it, whose stream notifier holds a plain pointer to this
  // manager.
  kv::CameraStreamManager manager(environment);

  kv::ProviderContainer container;
  container.overrideProvider(kv::cameraStreamProvider, [&manager](kv::Ref& ref) {
    return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), &manager);
  });
  auto streams = container.read(kv::cameraStreamProvider);
  auto fps = container.read(kv::cameraFpsProvider);

  // Counts the error callbacks of all eight streams together, those during the warm-up included.
  int errors = 0;
  for (int i = 0; i < kCameras; ++i) {
    kv::CameraFields fields;
    fields.devicePath = cameraPath(i);
    fields.formatList = {kv::CameraFormatEntity(0, kWidth, kHeight, 30, kv::KyImageFormat::yuy2)};
    fields.selectedFormatIndex = 0;
    kvtest::run(streams->startStreaming(kv::CameraEntity(fields), [&errors](int) { ++errors; }));
  }
  kvtest::pump(4000);  // warm-up: the start-up disturbance leaves the frame-rate averages

  for (auto _ : state) {
    // The lowest rate is kept for each camera and reduced to a single figure after the window.
    std::map<std::string, double> lowest;
    for (int i = 0; i < kCameras; ++i) lowest[cameraPath(i)] = std::numeric_limits<double>::infinity();
    const int64_t servedBefore = kvbench::framesServedByAll(kCameras);

    // The UI thread's stall: the longest time between two turns of its event loop, seen by a
    // 5 ms timer.
    QElapsedTimer window;
    QElapsedTimer sinceTick;
    // Started ahead of the ticker, so the wait for the first tick counts as a gap too.
    sinceTick.start();
    qint64 longestGapMs = 0;
    int64_t samples = 0;
    int64_t samplesBelow = 0;
    qint64 lowestAtMs = 0;
    double lowestSoFar = std::numeric_limits<double>::infinity();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, sinceTick.restart());
      for (int i = 0; i < kCameras; ++i) {
        auto it = fps->state().find(cameraPath(i));
        // A camera without an entry in the state counts as 0 fps.
        const double value = it == fps->state().end() ? 0.0 : it->second;
        lowest[cameraPath(i)] = std::min(lowest[cameraPath(i)], value);
        // Each tick adds eight samples, one for each camera: 20 s of 5 ms ticks is about 32,000.
        ++samples;
        // The limit is half a frame per second under the nominal 30.
        if (value < 29.5) ++samplesBelow;
        // The strict comparison keeps the time at which the lowest value was first seen; a later
        // equal value does not move it.
        if (value < lowestSoFar) {
          lowestSoFar = value;
          lowestAtMs = window.elapsed();
        }
      }
    });
    ticker.start();
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // Starting this after the ticker is fine: ticks are delivered only inside the loop below, so
    // the window is running before a tick reads it.
    window.start();
    kvbench::processEventsUntil(window, measureSeconds * 1000);
    ticker.stop();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    state.SetIterationTime(elapsed);

    const int64_t frames = kvbench::framesServedByAll(kCameras) - servedBefore;
    double lowestFps = std::numeric_limits<double>::infinity();
    // The slowest camera sets the figure: seven at 30 and one at 28.4 give 28.4.
    for (const auto& [p, value] : lowest) lowestFps = std::min(lowestFps, value);
    state.counters["lowest_fps_in_state"] = lowestFps;
    kvbench::reportStreamFigures(state, frames, elapsed, cpu, longestGapMs, 5);
    // A share of the camera samples, not of time: 16 low samples out of 32,000 are 0.05 percent.
    state.counters["samples_below_29_5_pct"] = samples ? 100.0 * samplesBelow / samples : 0.0;
    state.counters["lowest_at_s"] = lowestAtMs / 1000.0;
  }
  // Set after the loop, so it covers the warm-up as well as the measurement.
  state.counters["stream_errors"] = errors;

  // The streams stop while the manager, textures and handles still exist; the wait below lets the
  // worker threads end before the container is disposed of.
  for (int i = 0; i < kCameras; ++i) kvtest::run(streams->stopStreaming(cameraPath(i)));
  kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; });
  container.disposeAll();
}

// The argument is the window in seconds. One iteration is one window, and its time is the one set
// by SetIterationTime.
BENCHMARK(BM_EightCameras)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No widgets are shown, so the core application is enough to give the timer and the streams an
  // event loop.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Ends the process without running the destructors of app or of static objects.
  std::_Exit(0);
}
