// Software-rendering conversion of 1920x1080 frames next to libyuv's conversion of the same frames.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <random>

#include "core/utils/yuv_shader.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QByteArray randomFrame(qsizetype size) {
  std::mt19937 random(3);
  QByteArray frame(size, '\0');
  for (auto& b : frame) b = static_cast<char>(random() & 0xFF);
  return frame;
}

void setRate(benchmark::State& state) {
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: format, threads (1: the caller's thread only; 0: the default bands).
void BM_Software(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  kv::YuvShader::setMaxThreads(static_cast<int>(state.range(1)));
  QByteArray frame = randomFrame(format == 3 ? kWidth * kHeight * 3 / 2 : kWidth * kHeight * 2);
  for (auto _ : state) {
    QByteArray rgba = kv::YuvShader::convertYuvToRgba(frame, format, kWidth, kHeight);
    benchmark::DoNotOptimize(rgba.data());
  }
  kv::YuvShader::setMaxThreads(0);
  setRate(state);
}

void BM_Libyuv(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  QByteArray frame = randomFrame(format == 3 ? kWidth * kHeight * 3 / 2 : kWidth * kHeight * 2);
  auto* in = reinterpret_cast<const uint8_t*>(frame.constData());
  for (auto _ : state) {
    // Same work as the application's: one fresh output buffer per frame.
    QByteArray rgba(kWidth * kHeight * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(rgba.data());
    // libyuv's "ABGR" is R, G, B, A in memory; its J (JPEG) matrices are full-range BT.601.
    switch (format) {
      case 1:
        libyuv::YUY2ToARGB(in, kWidth * 2, out, kWidth * 4, kWidth, kHeight);
        break;
      case 2:
        libyuv::UYVYToARGB(in, kWidth * 2, out, kWidth * 4, kWidth, kHeight);
        break;
      case 3:
        libyuv::NV12ToABGRMatrix(in, kWidth, in + kWidth * kHeight, kWidth, out, kWidth * 4, &libyuv::kYuvJPEGConstants,
                                 kWidth, kHeight);
        break;
    }
    benchmark::DoNotOptimize(out);
  }
  setRate(state);
}

}  // namespace

BENCHMARK(BM_Software)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->ArgNames({"format", "threads"})
    ->UseRealTime()  // the bands run on pool threads: rates by the wall clock
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv)->Arg(1)->Arg(2)->Arg(3)->ArgName("format")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
