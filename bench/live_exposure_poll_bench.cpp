// The live exposure and gain poll of eight simulated cameras in automatic exposure, every 2 s
// for 20 s, through the real channel. Reports the user-interface thread's time per poll (the
// time it spends delivering events while only the polls run) and the channel calls per poll.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/plugin_library.h"
#include "core/platform/state/provider.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/providers/realtime_exposure_gain_provider.h"
#include "support/event_loop.h"

namespace {

// Runs the application's exposure and gain providers against simulated cameras and works out what
// each poll costs the main thread. The cameras are opened once, then a fresh provider container is
// pointed at their handles and one subscription per camera starts the polling. Event time comes
// from the application object, and the poll and call counts come from the simulator's call log.
// Both are cleared just before the subscriptions begin, so setup isn't counted.
constexpr int kCameras = 8;
constexpr const char* kNamePrefix = "Kovira KV-0821-C";

// Sums the time the thread spends delivering events while measuring.
class TimedApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  // Times only the outermost delivery. An event delivered from inside another is already within
  // its time: a 5 ms handler with a nested 2 ms delivery adds 5 ms, not 7.
  bool notify(QObject* receiver, QEvent* event) override {
    if (!measuring || depth_ > 0) return QCoreApplication::notify(receiver, event);
    ++depth_;
    const auto start = std::chrono::steady_clock::now();
    const bool handled = QCoreApplication::notify(receiver, event);
    busy += std::chrono::steady_clock::now() - start;
    --depth_;
    return handled;
  }
  bool measuring = false;
  std::chrono::nanoseconds busy{0};

 private:
  int depth_ = 0;
};

void BM_LiveExposurePoll(benchmark::State& state) {
  // The cast holds because main creates a TimedApplication; with a plain QCoreApplication it would
  // be undefined behaviour.
  auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
  const int measureSeconds = static_cast<int>(state.range(0));
  auto opened = kvbench::openCameras(kvbench::cameraSet(kCameras, kNamePrefix, 640, 480), kCameras);
  if (!opened) {
    state.SkipWithError("camera did not initialise");
    return;
  }
  // Shared, because the provider override below captures it and hands it out as the service.
  auto handles = std::make_shared<kvbench::MappedCameraHandles>();
  handles->handles = std::move(*opened);
  std::vector<kv::CameraEntity> cameras;
  for (int i = 0; i < kCameras; ++i) {
    const kv::KyCameraHandle& handle = handles->handles.at(kvbench::cameraPath(i));
    kvtest::run(kv::KoviraSDKService::setIspProperty(handle, kv::KyIspImageProperties::exposureMode, 1));
    cameras.emplace_back(
        kv::CameraFields{.deviceName = kvbench::cameraName(kNamePrefix, i), .devicePath = kvbench::cameraPath(i)});
  }

  for (auto _ : state) {
    // A new container each time, so no provider state carries over. The overrides go in before the
    // first listen, which is when the providers start to need them.
    kv::ProviderContainer container;
    container.overrideProvider(kv::cameraHandleServiceProvider,
                               [handles](kv::Ref&) -> std::shared_ptr<kv::CameraHandleService> { return handles; });
    container.overrideProvider(kv::propertyMainCameraProvider,
                               [](kv::Ref&) -> std::optional<kv::CameraEntity> { return std::nullopt; });
    kvtest::SimControl::instance().clearCallLog();
    app->busy = std::chrono::nanoseconds{0};
    app->measuring = true;
    // Holds the subscriptions for the whole window; clearing it ends them.
    std::vector<kv::ProviderSubscription> watching;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& camera : cameras) {
      watching.push_back(container.listen(kv::realtimeExposureGainProvider(camera), [] {}));
    }
    // The window opens after all cameras are subscribed. With an argument of 20 it lasts 20 * 1000
    // - 500 = 19500 ms.
    QElapsedTimer window;
    window.start();
    // Just under the end of the last period, so that no poll is cut off by the stop.
    kvbench::processEventsUntil(window, measureSeconds * 1000 - 500);
    int published = 0;
    for (const auto& camera : cameras) {
      // Read while the subscriptions are still held. A camera counts only if its state has an
      // exposure time, which shows the polls delivered values.
      if (container.read(kv::realtimeExposureGainProvider(camera))->state().exposureTime) ++published;
    }
    // Ending the subscriptions and the events that follow are still measured, as measuring goes
    // off only afterwards.
    watching.clear();
    kvtest::pump(20);
    app->measuring = false;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    const kv::json calls = kvtest::SimControl::instance().callLog();
    int polls = 0;
    for (const auto& call : calls) {
      // One getCurrentExposure call stands for one poll, while calls.size() counts every logged
      // call: 160 calls with 80 of these give 2 per poll.
      if (call.value("method", "") == "getCurrentExposure") ++polls;
    }
    const double busyMs = std::chrono::duration<double, std::milli>(app->busy).count();
    state.counters["polls"] = polls;
    // With no polls the ratios are reported as 0 instead of dividing by zero.
    state.counters["channel_calls_per_poll"] = polls ? static_cast<double>(calls.size()) / polls : 0.0;
    state.counters["ui_ms_per_poll"] = polls ? busyMs / polls : 0.0;
    state.counters["ui_busy_ms_total"] = busyMs;
    state.counters["cameras_with_values"] = published;
  }
  for (const auto& [p, handle] : handles->handles) kvtest::run(kv::KoviraSDKService::closeCamera(handle));
}

// One iteration already lasts about 20 s, so the count is fixed at one.
BENCHMARK(BM_LiveExposurePoll)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to be this class, since the benchmark casts the application instance to it.
  TimedApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::_Exit(0);
}
