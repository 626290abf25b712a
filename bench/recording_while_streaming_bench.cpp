// Recording 20 s of 1920 x 1080 YUY2 at 30 fps from the simulated camera (paced, as a real camera
// delivers) while the stream worker also uploads every frame for the preview, once with FFV1 and
// once with H.264. Reports the preview's frame rate while recording, the file's duration over the
// recording's wall time (goal >= 0.95), the frames dropped because the encoder fell behind (goal at
// idle: none), largest_gap_ms, the longest time between two frames that follow each other in the
// file (goal <= 250, also on two busy cores), beside largest_arrival_gap_ms, the longest time
// between two frames that reached the recorder (a gap of the camera or the worker, not one the
// recorder left), the encoding time per frame, how long stopping takes, and for starting: start_ms,
// from the start request to the capture of the first frame that is in the file (goal: FFV1's at
// most twice H.264's), and start_reply_ms, until the recorder answered the request. peak_rss_mb is
// the process's peak resident size from the start of the recording to its stop (goal <= 512). The
// request is made just after a frame reached the manager, so that both codecs meet the camera in
// the same phase.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "native/ffprobe.h"
#include "support/event_loop.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kYuy2 = 1;
constexpr int kRecordMs = 20000;
constexpr const char* kPath = "/dev/video0";
constexpr const char* kCameraSet = R"({"cameras": [
  {"name": "Kovira USB", "path": "/dev/video0", "interface": "USB", "maker": true,
   "formats": [{"format": 1, "width": 1920, "height": 1080, "framerate": 30}]}]})";

struct Natives {
  int (*reset)(const char*) = nullptr;
  void (*setUnpaced)(int) = nullptr;
  int (*cameraState)(const char*, char*, int) = nullptr;
  int32_t (*setEncoding)(int32_t) = nullptr;
  size_t (*encoderName)(char*, size_t) = nullptr;
  void (*stats)(int64_t*, int64_t*, int64_t*, int64_t*) = nullptr;
  int64_t (*firstFrameMicros)() = nullptr;
  int64_t (*largestArrivalGapMicros)() = nullptr;  // optional

  static const Natives& get() {
    static Natives natives = [] {
      Natives n;
      const char* sdk = "libkovirasdk_plugin.so";
      const char* recorder = "libvideo_record_plugin.so";
      n.reset = kv::PluginLibrary::resolveAs<decltype(n.reset)>(sdk, "kvsim_reset");
      n.setUnpaced = kv::PluginLibrary::resolveAs<decltype(n.setUnpaced)>(sdk, "kvsim_set_unpaced");
      n.cameraState = kv::PluginLibrary::resolveAs<decltype(n.cameraState)>(sdk, "kvsim_camera_state");
      n.setEncoding = kv::PluginLibrary::resolveAs<decltype(n.setEncoding)>(recorder, "setVideoEncodingPreference");
      n.encoderName = kv::PluginLibrary::resolveAs<decltype(n.encoderName)>(recorder, "kv_video_record_encoder_name");
      n.stats = kv::PluginLibrary::resolveAs<decltype(n.stats)>(recorder, "kv_video_record_stats");
      n.firstFrameMicros =
          kv::PluginLibrary::resolveAs<decltype(n.firstFrameMicros)>(recorder, "kv_video_record_first_frame_micros");
      n.largestArrivalGapMicros = kv::PluginLibrary::resolveAs<decltype(n.largestArrivalGapMicros)>(
          recorder, "kv_video_record_largest_arrival_gap_micros");
      return n;
    }();
    return natives;
  }
  bool complete() const {
    return reset && setUnpaced && cameraState && setEncoding && encoderName && stats && firstFrameMicros;
  }

  int64_t framesServed() const {
    std::string text(4096, '\0');
    const int n = cameraState(kPath, text.data(), static_cast<int>(text.size()));
    if (n < 0) return 0;
    text.resize(static_cast<size_t>(std::min<int>(n, static_cast<int>(text.size()) - 1)));
    return kv::json::parse(text).value("framesServed", int64_t{0});
  }
};

// Starts a new peak of the process's resident size (Linux).
void resetPeakResidentSize() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's peak resident size since the last reset, in MB; 0 when unknown.
double peakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

double secondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The steady clock in microseconds, as the recorder stamps frames.
int64_t steadyMicros(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

// Argument: 0 FFV1, 1 H.264. One iteration: one 20 s recording.
void BM_RecordWhileStreaming(benchmark::State& state) {
  const Natives& natives = Natives::get();
  if (!natives.complete()) {
    state.SkipWithError("stand-in libraries not found");
    return;
  }
  natives.reset(kCameraSet);
  natives.setUnpaced(0);
  auto handle = *kvtest::run(kv::KoviraSDKService::initializeCameraDevice(0)).data();
  kvtest::run(kv::KoviraSDKService::openCamera(handle));
  kv::TextureManager textures;
  kvtest::run(textures.getTextureForCamera(kPath, kWidth, kHeight));

  kv::CameraStreamEnvironment environment;
  environment.cameraHandle = [handle](const std::string&) -> std::optional<kv::KyCameraHandle> { return handle; };
  environment.uniqueId = [&textures](const std::string& path) { return textures.getUniqueIdForDevicePath(path); };
  kv::CameraStreamManager manager(environment);
  int64_t framesReported = 0;
  manager.fpsCallback = [&framesReported](const std::string&, double fps) {
    if (fps > 0) ++framesReported;
  };
  kv::CameraStreamStart request;
  request.devicePath = kPath;
  request.format = kYuy2;
  request.framerate = kFps;
  request.width = kWidth;
  request.height = kHeight;
  request.onError = [&state](int code) { state.SkipWithError(("stream error " + std::to_string(code)).c_str()); };
  if (kvtest::run(manager.startCameraStream(request)).isLeft()) {
    state.SkipWithError("stream start failed");
    return;
  }
  // Warm-up, past the recorder's background load of its encoder library (1.5 s after the recorder
  // is loaded): that load holds the dynamic loader, and with it the stream worker's first look-up
  // of the recorder's frame call, so whichever codec met it would start later.
  kvtest::pump(3000);

  natives.setEncoding(static_cast<int32_t>(state.range(0)));
  kv::MethodChannel channel("video_record");
  QTemporaryDir folder;
  double previewFps = 0, durationRatio = 0, droppedFrames = 0, largestGapMs = 0, encodeMsPerFrame = 0;
  int run = 0;
  for (auto _ : state) {
    const std::string path = folder.filePath(QString("run%1.avi").arg(run++)).toStdString();
    const kv::json args = {{"outputPath", path}, {"width", kWidth}, {"height", kHeight}, {"fps", kFps}};
    const int64_t framesBefore = framesReported;
    kvtest::waitUntil([&] { return framesReported > framesBefore; });
    resetPeakResidentSize();
    const auto startBegan = std::chrono::steady_clock::now();
    if (kvtest::run(channel.invokeMethod("startRecording", args)).get<int>() != 0) {
      state.SkipWithError("startRecording failed");
      return;
    }
    state.counters["start_reply_ms"] = secondsSince(startBegan) * 1000.0;
    const int64_t servedBefore = natives.framesServed();
    const auto began = std::chrono::steady_clock::now();
    if (kvtest::run(manager.startVideoRecording(kPath)).isLeft()) {
      state.SkipWithError("the worker did not start feeding");
      return;
    }
    kvtest::pump(kRecordMs);
    kvtest::run(manager.stopVideoRecording(kPath));
    const int64_t firstFrameUs = natives.firstFrameMicros();
    if (firstFrameUs < 0) {
      state.SkipWithError("no frame reached the recorder");
      return;
    }
    state.counters["start_ms"] = static_cast<double>(firstFrameUs - steadyMicros(startBegan)) / 1000.0;
    const double wallSeconds = secondsSince(began);
    const int64_t served = natives.framesServed() - servedBefore;
    kvtest::pump(100);  // the worker's last frame
    const auto stopBegan = std::chrono::steady_clock::now();
    if (kvtest::run(channel.invokeMethod("stopRecording"), 60000).value("code", 1) != 0) {
      state.SkipWithError("stopRecording failed");
      return;
    }
    state.counters["stop_ms"] = secondsSince(stopBegan) * 1000.0;
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
    state.SetIterationTime(wallSeconds);

    int64_t received = 0, encoded = 0, dropped = 0, encodeMicros = 0;
    natives.stats(&received, &encoded, &dropped, &encodeMicros);
    const auto video = kvtest::probeVideo(path);
    if (!video) {
      state.SkipWithError("ffprobe cannot read the file");
      return;
    }
    const auto times = kvtest::framePacketTimes(path);
    if (!times) {
      state.SkipWithError("ffprobe cannot list the frames");
      return;
    }
    largestGapMs = kvtest::largestGapSeconds(*times) * 1000.0;
    previewFps = static_cast<double>(served) / wallSeconds;
    durationRatio = video->durationSeconds / wallSeconds;
    droppedFrames = static_cast<double>(dropped);
    encodeMsPerFrame = encoded ? static_cast<double>(encodeMicros) / 1000.0 / static_cast<double>(encoded) : 0;
    state.counters["frames_received"] = static_cast<double>(received);
    if (natives.largestArrivalGapMicros) {
      state.counters["largest_arrival_gap_ms"] = static_cast<double>(natives.largestArrivalGapMicros()) / 1000.0;
    }
    state.counters["frames_in_file"] = video->frames;
  }
  kvtest::run(manager.stopAll());
  kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; });
  kvtest::run(kv::KoviraSDKService::closeCamera(handle));

  char name[64] = {};
  natives.encoderName(name, sizeof name);
  state.SetLabel(name);
  state.counters["preview_fps"] = previewFps;
  state.counters["duration_over_wall"] = durationRatio;
  state.counters["frames_dropped"] = droppedFrames;
  state.counters["largest_gap_ms"] = largestGapMs;
  state.counters["encode_ms_per_frame"] = encodeMsPerFrame;
}

BENCHMARK(BM_RecordWhileStreaming)
    ->ArgName("h264")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Abandoned threads must not race static destructors.
  std::_Exit(0);
}
