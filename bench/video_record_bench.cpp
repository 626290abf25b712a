// Recorder cost per 1920 x 1080 YUY2 frame for FFV1 and H.264: each run records 60 frames
// (start, frames back to back into a queue with room for all of them, stop with flush and
// trailer). "frame_ms" is the whole run per frame (the encoder's throughput); "caller_ms" is the
// time a frame call holds the caller.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "media_bench_frames.h"
#include "native/media_test_frames.h"
#include "support/event_loop.h"

namespace {

constexpr const char* kLibrary = "libvideo_record_plugin.so";
using kvbench::kHeight;
using kvbench::kWidth;
constexpr int kFrames = 60;

using AddFrame = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t);
using SetEncoding = int32_t (*)(int32_t);
using EncoderName = size_t (*)(char*, size_t);
using SetQueueLimits = void (*)(int64_t, int32_t);

void BM_Record(benchmark::State& state) {
  auto addFrame = kv::PluginLibrary::resolveAs<AddFrame>(kLibrary, "addVideoFrameBuffer");
  auto setEncoding = kv::PluginLibrary::resolveAs<SetEncoding>(kLibrary, "setVideoEncodingPreference");
  auto encoderName = kv::PluginLibrary::resolveAs<EncoderName>(kLibrary, "kv_video_record_encoder_name");
  auto setQueueLimits = kv::PluginLibrary::resolveAs<SetQueueLimits>(kLibrary, "kv_video_record_set_queue_limits");
  if (!addFrame || !setEncoding || !encoderName || !setQueueLimits) {
    state.SkipWithError("libvideo_record_plugin.so not found");
    return;
  }
  // Frames come faster than any encoder takes them: none may be dropped here.
  setQueueLimits(int64_t(1) << 31, kFrames);
  setEncoding(int32_t(state.range(0)));
  kv::MethodChannel channel("video_record");
  QTemporaryDir folder;
  // A moving picture, so the encoder cannot treat frames as repeats.
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(kvbench::yuy2Of(kvbench::scene(i * 16)));
  double callerSeconds = 0;
  int64_t framesSent = 0;
  int run = 0;
  for (auto _ : state) {
    const std::string path = folder.filePath(QString("run%1.avi").arg(run++)).toStdString();
    kv::json args = {{"outputPath", path}, {"width", kWidth}, {"height", kHeight}, {"fps", 30}};
    auto begin = std::chrono::steady_clock::now();
    if (kvtest::run(channel.invokeMethod("startRecording", args)).get<int>() != 0) {
      state.SkipWithError("startRecording failed");
      return;
    }
    for (int i = 0; i < kFrames; ++i) {
      const auto& frame = frames[size_t(i) % frames.size()];
      auto callBegin = std::chrono::steady_clock::now();
      if (addFrame(frame.data(), int32_t(frame.size()), kWidth, kHeight, kvtest::yuy2) != 0) {
        state.SkipWithError("addVideoFrameBuffer failed");
        return;
      }
      callerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - callBegin).count();
      ++framesSent;
    }
    if (kvtest::run(channel.invokeMethod("stopRecording")).value("code", 1) != 0) {
      state.SkipWithError("stopRecording failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    QFile::remove(QString::fromStdString(path));
  }
  setQueueLimits(0, 0);
  char name[64] = {};
  encoderName(name, sizeof name);
  state.SetLabel(name);
  state.SetItemsProcessed(framesSent);
  state.counters["frame_ms"] =
      benchmark::Counter(double(framesSent) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["caller_ms"] = framesSent ? callerSeconds * 1000.0 / double(framesSent) : 0.0;
}

BENCHMARK(BM_Record)->ArgName("h264")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
