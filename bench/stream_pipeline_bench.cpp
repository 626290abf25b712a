// Frames per second through a stream worker (texture mode, uploads included) against the
// simulated SDK in unpaced mode at 1920x1080 YUY2, next to the bare frame loop (frame call and
// give-back only) and the frame loop with the upload call, all measured in this one run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/plugin_library.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "kovirasdk/camera_frame_calls.h"
#include "support/event_loop.h"
#include "video_output/video_output.h"

namespace {

// Three benchmarks share one opened camera and its texture, held by Fixture, while Sim reaches the
// simulator's control functions by name. The first two call for frames directly on the benchmark's
// thread, without and with the upload, and leave their rates in bareFps and uploadFps. The third
// lets a stream manager's worker fetch the frames, counts them through the simulator's own
// counter, and divides its rate by those two. The order of registration therefore matters.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kYuy2 = 1;
constexpr const char* kPath = "/dev/video0";
constexpr const char* kLibrary = "libkovirasdk_plugin.so";
// The camera's path, format and size must agree with the constants above, which the benchmarks use
// to request the stream.
constexpr const char* kCameraSet = R"({"cameras": [
  {"name": "Kovira USB", "path": "/dev/video0", "interface": "USB", "maker": true,
   "formats": [{"format": 1, "width": 1920, "height": 1080, "framerate": 30}]}]})";

struct Sim {
  int (*reset)(const char*) = nullptr;
  void (*setUnpaced)(int) = nullptr;
  int (*cameraState)(const char*, char*, int) = nullptr;
  int (*outstandingBuffers)() = nullptr;

  // The names are looked up once, on first use, and the same table serves every later call.
  static Sim& get() {
    static Sim sim = [] {
      Sim s;
      s.reset = kv::PluginLibrary::resolveAs<decltype(s.reset)>(kLibrary, "kvsim_reset");
      s.setUnpaced = kv::PluginLibrary::resolveAs<decltype(s.setUnpaced)>(kLibrary, "kvsim_set_unpaced");
      s.cameraState = kv::PluginLibrary::resolveAs<decltype(s.cameraState)>(kLibrary, "kvsim_camera_state");
      s.outstandingBuffers =
          kv::PluginLibrary::resolveAs<decltype(s.outstandingBuffers)>(kLibrary, "kvsim_outstanding_buffers");
      return s;
    }();
    return sim;
  }
  // The simulator's running total, so callers take the difference of two readings. A negative
  // result from the call counts as 0 frames; otherwise the text is cut to the returned length, at
  // most 4095, which leaves the last byte of the buffer out.
  int64_t framesServed(const char* path) const {
    std::string text(4096, '\0');
    const int n = cameraState(path, text.data(), static_cast<int>(text.size()));
    if (n < 0) return 0;
    text.resize(static_cast<size_t>(std::min<int>(n, static_cast<int>(text.size()) - 1)));
    return kv::json::parse(text).value("framesServed", int64_t{0});
  }
};

// One opened camera with its texture, shared by the three benchmarks.
struct Fixture {
  kv::KyCameraHandle handle;
  int uniqueId = 0;
  kv::TextureManager textures;

  // Built on first use and never deleted, so its destructor doesn't run at exit. The simulator is
  // reset with the camera set before device 0 is initialised, and the texture is created before
  // its id is looked up.
  static Fixture& get() {
    static Fixture* fixture = [] {
      auto* f = new Fixture();
      Sim::get().reset(kCameraSet);
      Sim::get().setUnpaced(1);
      auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(0));
      f->handle = *handle.data();
      kvtest::run(kv::KoviraSDKService::openCamera(f->handle));
      kvtest::run(f->textures.getTextureForCamera(kPath, kWidth, kHeight));
      f->uniqueId = *f->textures.getUniqueIdForDevicePath(kPath);
      return f;
    }();
    return *fixture;
  }
};

// Zero means the loop has not run in this process, for instance because a filter left it out. The
// library may call a benchmark several times while it settles on an iteration count; each call
// overwrites the rate, so the last one stands.
double bareFps = 0;
double uploadFps = 0;

void frameLoop(benchmark::State& state, bool upload) {
  Fixture& f = Fixture::get();
  kvtest::run(kv::KoviraSDKService::startStreaming(f.handle, kYuy2, kWidth, kHeight));
  const int id = static_cast<int>(f.handle.handleId);
  int64_t frames = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto frame = kv::getCameraImageBuffer(id, kYuy2, kWidth, kHeight);
    // A call that brings no frame still uses up an iteration and its time, but isn't counted as a
    // frame.
    if (frame && !frame->isNull()) {
      if (upload) {
        kv::VideoOutput::uploadFrameForCamera(f.uniqueId, frame->pointer(), frame->dataSize(), kWidth, kHeight, kYuy2);
      }
      // Given back only after the upload, which reads from the frame's memory.
      frame->free();
      ++frames;
    }
  }
  // Taken before streaming is stopped, so neither starting nor stopping is in the rate. For
  // example, 1500 frames in 3 s give 500 fps and 2000 us per frame.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  kvtest::run(kv::KoviraSDKService::stopStreaming(f.handle));
  const double fps = static_cast<double>(frames) / seconds;
  state.counters["fps"] = fps;
  state.counters["us_per_frame"] = seconds * 1e6 / static_cast<double>(frames);
  (upload ? uploadFps : bareFps) = fps;
}

void BM_BareFrameLoop(benchmark::State& state) { frameLoop(state, false); }

void BM_FrameLoopWithUpload(benchmark::State& state) { frameLoop(state, true); }

// Each iteration streams through the worker for one second with the UI thread's event loop
// running (frame messages, frame-rate callbacks).
void BM_WorkerPipeline(benchmark::State& state) {
  Fixture& f = Fixture::get();
  kv::CameraStreamEnvironment environment;
  environment.cameraHandle = [&f](const std::string&) -> std::optional<kv::KyCameraHandle> { return f.handle; };
  environment.uniqueId = [&f](const std::string& path) { return f.textures.getUniqueIdForDevicePath(path); };
  kv::CameraStreamManager manager(environment);
  int64_t reports = 0;
  manager.fpsCallback = [&reports](const std::string&, double) { ++reports; };

  kv::CameraStreamStart request;
  request.devicePath = kPath;
  request.format = kYuy2;
  request.framerate = 30;
  request.width = kWidth;
  request.height = kHeight;
  request.onError = [&state](int code) { state.SkipWithError(("stream error " + std::to_string(code)).c_str()); };
  if (kvtest::run(manager.startCameraStream(request)).isLeft()) {
    state.SkipWithError("start failed");
    return;
  }
  kvtest::pump(300);  // warm-up
  // Drops the reports that came in during the warm-up, as the rate below divides by the measured
  // time only.
  reports = 0;
  int64_t frames = 0;
  double measured = 0;
  for (auto _ : state) {
    const int64_t before = Sim::get().framesServed(kPath);
    auto start = std::chrono::steady_clock::now();
    kvtest::pump(1000);
    // The pump can run past its 1000 ms, so the real duration is measured and used both for the
    // rate and as the iteration's time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += Sim::get().framesServed(kPath) - before;
    measured += seconds;
    state.SetIterationTime(seconds);
  }
  kvtest::run(manager.stopAll());
  // Waits for the worker threads to end, so that none still holds a frame when the outstanding
  // buffers are read below.
  kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; });
  const double fps = static_cast<double>(frames) / measured;
  state.counters["fps"] = fps;
  state.counters["us_per_frame"] = measured * 1e6 / static_cast<double>(frames);
  // Each ratio is left out when its loop has not run, instead of dividing by zero.
  if (bareFps > 0) state.counters["ratio_to_bare_loop"] = fps / bareFps;
  if (uploadFps > 0) state.counters["ratio_to_loop_with_upload"] = fps / uploadFps;
  state.counters["fps_reports_per_s"] = static_cast<double>(reports) / measured;
  state.counters["buffers_outstanding"] = Sim::get().outstandingBuffers();
}

// Benchmarks run in the order they are registered, so both loops have stored their rates before
// the worker's ratios are formed.
BENCHMARK(BM_BareFrameLoop)->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoopWithUpload)->MinTime(3.0)->Unit(benchmark::kMicrosecond);
// Manual time makes the library report the seconds set in each iteration, here five of about one
// second.
BENCHMARK(BM_WorkerPipeline)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The event loop that the pumps run needs an application object; no window is shown, so the core
  // one is enough.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Abandoned threads must not race static destructors.
  std::_Exit(0);
}
