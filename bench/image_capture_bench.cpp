// Still capture cost of one 1920 x 1080 YUY2 frame for each file format, the file written
// completely into the capture folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include "core/platform/channel/plugin_library.h"
#include "media_bench_frames.h"
#include "native/media_test_frames.h"

namespace {

// Encodes the same frame over and over through the capture plugin, once per file format setting.
// The format is set before the loop, and after each capture the plugin is asked for the path of
// the file it wrote, which is measured and deleted.
constexpr const char* kLibrary = "libimage_capture_plugin.so";
using kvbench::kHeight;
using kvbench::kWidth;

using Capture = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t);
using SetFormat = int32_t (*)(int32_t);
using LastFile = size_t (*)(char*, size_t);

void BM_Capture(benchmark::State& state) {
  auto capture = kv::PluginLibrary::resolveAs<Capture>(kLibrary, "captureImageBuffer");
  auto setFormat = kv::PluginLibrary::resolveAs<SetFormat>(kLibrary, "setImageFormatPreference");
  auto lastFile = kv::PluginLibrary::resolveAs<LastFile>(kLibrary, "kv_image_capture_last_file");
  // One missing function is enough to skip the run, since the loop needs all three.
  if (!capture || !setFormat || !lastFile) {
    state.SkipWithError("libimage_capture_plugin.so not found");
    return;
  }
  setFormat(int32_t(state.range(0)));
  const std::vector<uint8_t> frame = kvbench::yuy2Of(kvbench::scene());
  int64_t bytes = 0;
  for (auto _ : state) {
    if (capture(frame.data(), int32_t(frame.size()), kWidth, kHeight, kvtest::yuy2) != 0) {
      state.SkipWithError("captureImageBuffer failed");
      return;
    }
    // Looking up, sizing and deleting the file stay out of the measured time; deleting also keeps
    // captures from filling the disk.
    state.PauseTiming();
    char path[4096] = {};
    lastFile(path, sizeof path);
    bytes += QFile(path).size();
    QFile::remove(path);
    state.ResumeTiming();
  }
  // The mean file size: 3 captures totalling 6000000 bytes give 2000000.
  state.counters["file_bytes"] = double(bytes) / double(state.iterations());
}

// Both ends are included, so this makes four runs, with formats 0, 1, 2 and 3.
BENCHMARK(BM_Capture)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
