// Software-rendering conversion of camera frames next to libyuv's conversion of the same frames,
// from 640x480 to 3840x2160: one thread, the default and forced band counts.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <random>

#include "core/utils/yuv_shader.h"

namespace {

constexpr int kSizes[][2] = {{640, 480},  {800, 600},   {1024, 576},  {1024, 768},
                             {1280, 720}, {1920, 1080}, {2592, 1944}, {3840, 2160}};

QByteArray randomFrame(qsizetype size) {
  std::mt19937 random(3);
  QByteArray frame(size, '\0');
  for (auto& b : frame) b = static_cast<char>(random() & 0xFF);
  return frame;
}

qsizetype frameBytes(int format, int width, int height) {
  const qsizetype pixels = static_cast<qsizetype>(width) * height;
  return format == 3 ? pixels * 3 / 2 : pixels * 2;
}

void setRate(benchmark::State& state) {
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: format, threads (1: the caller's thread only; 0: the default bands), width, height.
void BM_Software(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(2));
  const int height = static_cast<int>(state.range(3));
  kv::YuvShader::setMaxThreads(static_cast<int>(state.range(1)));
  QByteArray frame = randomFrame(frameBytes(format, width, height));
  for (auto _ : state) {
    QByteArray rgba = kv::YuvShader::convertYuvToRgba(frame, format, width, height);
    benchmark::DoNotOptimize(rgba.data());
  }
  kv::YuvShader::setMaxThreads(0);
  setRate(state);
}

// Arguments: format, width, height.
void BM_Libyuv(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  QByteArray frame = randomFrame(frameBytes(format, width, height));
  auto* in = reinterpret_cast<const uint8_t*>(frame.constData());
  for (auto _ : state) {
    // Same work as the application's: one fresh output buffer per frame.
    QByteArray rgba(static_cast<qsizetype>(width) * height * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(rgba.data());
    // libyuv's "ABGR" is R, G, B, A in memory; its J (JPEG) matrices are full-range BT.601.
    switch (format) {
      case 1:
        libyuv::YUY2ToARGB(in, width * 2, out, width * 4, width, height);
        break;
      case 2:
        libyuv::UYVYToARGB(in, width * 2, out, width * 4, width, height);
        break;
      case 3:
        libyuv::NV12ToABGRMatrix(in, width, in + static_cast<qsizetype>(width) * height, width, out, width * 4,
                                 &libyuv::kYuvJPEGConstants, width, height);
        break;
    }
    benchmark::DoNotOptimize(out);
  }
  setRate(state);
}

// Threads 2 and 4 force that many bands at every size, for finding where bands pay off.
void softwareArgs(benchmark::internal::Benchmark* bench) {
  for (const auto& size : kSizes) {
    for (int format : {1, 2, 3}) {
      for (int threads : {1, 0, 2, 4}) bench->Args({format, threads, size[0], size[1]});
    }
  }
}

void libyuvArgs(benchmark::internal::Benchmark* bench) {
  for (const auto& size : kSizes) {
    for (int format : {1, 2, 3}) bench->Args({format, size[0], size[1]});
  }
}

}  // namespace

BENCHMARK(BM_Software)
    ->Apply(softwareArgs)
    ->ArgNames({"format", "threads", "width", "height"})
    ->UseRealTime()        // the bands run on pool threads: rates by the wall clock
    ->MinWarmUpTime(0.05)  // the first touches of a large output are page faults
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv)
    ->Apply(libyuvArgs)
    ->ArgNames({"format", "width", "height"})
    ->MinWarmUpTime(0.05)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
