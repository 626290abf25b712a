// The bare frame loop against the simulated SDK library, unpaced: one frame call and one free per
// iteration at 1920x1080, YUY2 and MJPG. Later pipelines compare their own loop against this.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <string>

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/plugin_library.h"
#include "kovirasdk/camera_frame_calls.h"
#include "support/event_loop.h"

namespace {

// Measures frame calls made through the application's own wrapper, with the camera set up by the
// SDK service. The setup steps run in a fixed order and each must succeed before the next; any
// failure becomes -1, which the benchmark turns into a skipped run. Only the frame loop lies
// between the two clock readings, and streaming is stopped after the rates are worked out.
constexpr const char* kLibrary = "libkovirasdk_plugin.so";
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Streams the one camera of a fresh set with `format` at 1920x1080; the handle id, or -1.
int startCamera(int format) {
  auto reset = kv::PluginLibrary::resolveAs<int (*)(const char*)>(kLibrary, "kvsim_reset");
  auto unpaced = kv::PluginLibrary::resolveAs<void (*)(int)>(kLibrary, "kvsim_set_unpaced");
  if (!reset || !unpaced) return -1;
  // The set offers a single format, the one under test; for argument 4 the entry reads "format": 4
  // at 1920x1080 and 30 fps.
  const std::string set = R"({"cameras": [{"name": "Bench", "path": "/dev/video0", "formats": [{"format": )" +
                          std::to_string(format) + R"(, "width": 1920, "height": 1080, "framerate": 30}]}]})";
  if (reset(set.c_str()) != 0) return -1;
  unpaced(1);
  // Index 0 is the only camera in the set. Success alone isn't enough: the handle must also be
  // valid.
  auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(0));
  if (!handle.isSuccess() || !handle.data()->isValid()) return -1;
  const kv::KyCameraHandle h = *handle.data();
  if (!kvtest::run(kv::KoviraSDKService::openCamera(h)).isSuccess()) return -1;
  if (!kvtest::run(kv::KoviraSDKService::setFormat(h, 0)).isSuccess()) return -1;
  if (!kvtest::run(kv::KoviraSDKService::startStreaming(h, format, kWidth, kHeight)).isSuccess()) return -1;
  return static_cast<int>(h.handleId);
}

void BM_FrameLoop(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const int handleId = startCamera(format);
  if (handleId < 0) {
    state.SkipWithError("the simulated camera did not start");
    return;
  }
  int64_t frames = 0;
  int64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto frame = kv::getCameraImageBuffer(handleId, format, kWidth, kHeight);
    // An empty result adds no frame or bytes but still counts as an iteration, so frames_per_s
    // covers delivered frames and us_per_call covers all calls.
    if (frame && !frame->isNull()) {
      benchmark::DoNotOptimize(frame->pointer()[0]);
      bytes += frame->dataSize();
      ++frames;
      // Comes last, after the pointer and the size have been read.
      frame->free();
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) / seconds);
  state.counters["us_per_call"] = benchmark::Counter(seconds * 1e6 / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(bytes);
  // The loop kept only the id, so the handle is rebuilt from it for the service call.
  kvtest::run(kv::KoviraSDKService::stopStreaming(kv::KyCameraHandle{handleId}));
}

// The argument is the format code passed to startCamera and the frame call; "yuy2" only labels it
// in the output.
BENCHMARK(BM_FrameLoop)->Arg(1)->ArgName("yuy2")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoop)->Arg(4)->ArgName("mjpg")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
