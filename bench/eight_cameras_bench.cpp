// Eight simulated cameras streaming 1920x1080 YUY2 at 30 fps at once, each through its own
// worker into its texture, with the frame rates published in the frame-rate state. Reports the
// lowest rate any camera showed in that state over 20 s, the UI thread's longest stall and the
// process's CPU time per frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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
constexpr const char* kLibrary = "libkovirasdk_plugin.so";

std::string path(int i) { return "/dev/video" + std::to_string(2 * i); }

std::string cameraSet() {
  kv::json cameras = kv::json::array();
  for (int i = 0; i < kCameras; ++i) {
    cameras.push_back(
        {{"name", "Kovira USB " + std::to_string(i)},
         {"path", path(i)},
         {"interface", "USB"},
         {"maker", true},
         {"formats", kv::json::array({{{"format", 1}, {"width", kWidth}, {"height", kHeight}, {"framerate", 30}}})}});
  }
  return kv::json{{"cameras", cameras}}.dump();
}

struct Sim {
  int (*reset)(const char*) = nullptr;
  int (*cameraState)(const char*, char*, int) = nullptr;
  static Sim& get() {
    static Sim sim = [] {
      Sim s;
      s.reset = kv::PluginLibrary::resolveAs<decltype(s.reset)>(kLibrary, "kvsim_reset");
      s.cameraState = kv::PluginLibrary::resolveAs<decltype(s.cameraState)>(kLibrary, "kvsim_camera_state");
      return s;
    }();
    return sim;
  }
  int64_t framesServed(const std::string& devicePath) const {
    std::string text(4096, '\0');
    const int n = cameraState(devicePath.c_str(), text.data(), static_cast<int>(text.size()));
    if (n < 0) return 0;
    text.resize(static_cast<size_t>(std::min<int>(n, static_cast<int>(text.size()) - 1)));
    return kv::json::parse(text).value("framesServed", int64_t{0});
  }
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_EightCameras(benchmark::State& state) {
  const int measureSeconds = static_cast<int>(state.range(0));
  Sim::get().reset(cameraSet().c_str());
  std::map<std::string, kv::KyCameraHandle> handles;
  kv::TextureManager textures;
  for (int i = 0; i < kCameras; ++i) {
    auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(i));
    if (!handle.isSuccess()) {
      state.SkipWithError("camera did not initialise");
      return;
    }
    kvtest::run(kv::KoviraSDKService::openCamera(*handle.data()));
    handles[path(i)] = *handle.data();
    kvtest::run(textures.getTextureForCamera(path(i), kWidth, kHeight));
  }
  kv::CameraStreamEnvironment environment;
  environment.cameraHandle = [&handles](const std::string& p) -> std::optional<kv::KyCameraHandle> {
    return handles.at(p);
  };
  environment.uniqueId = [&textures](const std::string& p) { return textures.getUniqueIdForDevicePath(p); };
  kv::CameraStreamManager manager(environment);

  kv::ProviderContainer container;
  container.overrideProvider(kv::cameraStreamProvider, [&manager](kv::Ref& ref) {
    return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), &manager);
  });
  auto streams = container.read(kv::cameraStreamProvider);
  auto fps = container.read(kv::cameraFpsProvider);

  int errors = 0;
  for (int i = 0; i < kCameras; ++i) {
    kv::CameraFields fields;
    fields.devicePath = path(i);
    fields.formatList = {kv::CameraFormatEntity(0, kWidth, kHeight, 30, kv::KyImageFormat::yuy2)};
    fields.selectedFormatIndex = 0;
    kvtest::run(streams->startStreaming(kv::CameraEntity(fields), [&errors](int) { ++errors; }));
  }
  kvtest::pump(4000);  // warm-up: the start-up disturbance leaves the frame-rate averages

  for (auto _ : state) {
    std::map<std::string, double> lowest;
    for (int i = 0; i < kCameras; ++i) lowest[path(i)] = std::numeric_limits<double>::infinity();
    std::map<std::string, int64_t> servedBefore;
    for (int i = 0; i < kCameras; ++i) servedBefore[path(i)] = Sim::get().framesServed(path(i));

    // The UI thread's stall: the longest time between two turns of its event loop, seen by a
    // 5 ms timer.
    QElapsedTimer window;
    QElapsedTimer sinceTick;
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
        auto it = fps->state().find(path(i));
        const double value = it == fps->state().end() ? 0.0 : it->second;
        lowest[path(i)] = std::min(lowest[path(i)], value);
        ++samples;
        if (value < 29.5) ++samplesBelow;
        if (value < lowestSoFar) {
          lowestSoFar = value;
          lowestAtMs = window.elapsed();
        }
      }
    });
    ticker.start();
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    window.start();
    while (window.elapsed() < measureSeconds * 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::usleep(200);
    }
    ticker.stop();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    state.SetIterationTime(elapsed);

    int64_t frames = 0;
    for (int i = 0; i < kCameras; ++i) frames += Sim::get().framesServed(path(i)) - servedBefore[path(i)];
    double lowestFps = std::numeric_limits<double>::infinity();
    for (const auto& [p, value] : lowest) lowestFps = std::min(lowestFps, value);
    state.counters["lowest_fps_in_state"] = lowestFps;
    state.counters["frames_per_s_all"] = static_cast<double>(frames) / elapsed;
    state.counters["longest_ui_stall_ms"] = static_cast<double>(std::max<qint64>(0, longestGapMs - 5));
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / static_cast<double>(frames) : 0.0;
    state.counters["cpu_cores_busy"] = cpu / elapsed;
    state.counters["samples_below_29_5_pct"] = samples ? 100.0 * samplesBelow / samples : 0.0;
    state.counters["lowest_at_s"] = lowestAtMs / 1000.0;
  }
  state.counters["stream_errors"] = errors;

  for (int i = 0; i < kCameras; ++i) kvtest::run(streams->stopStreaming(path(i)));
  kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; });
  container.disposeAll();
}

BENCHMARK(BM_EightCameras)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::_Exit(0);
}
