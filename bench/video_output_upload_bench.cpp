// Texture upload cost per 1920 x 1080 frame: conversion to RGBA and storing it, for YUY2,
// NV12 and MJPG byte frames and an NV12 descriptor.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>

#include "core/platform/channel/plugin_library.h"
#include "media_bench_frames.h"
#include "native/media_test_frames.h"

namespace {

constexpr const char* kLibrary = "libvideo_output_plugin.so";
using kvbench::kHeight;
using kvbench::kWidth;

using Create = int64_t (*)(int32_t, int32_t, int32_t);
using Upload = void (*)(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
using UploadDma = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);

// Both benchmarks draw from one counter, so each call makes its texture under an id no earlier
// call used: 9000, then 9001 and so on. The benchmark library may enter a function several times
// while it settles the iteration count.
int32_t newCamera() {
  static std::atomic<int32_t> next{9000};
  return next++;
}

// Each format registered for BM_UploadFrame needs a case here, since any other value gives an
// empty frame.
std::vector<uint8_t> frameOf(int32_t format) {
  const QImage picture = kvbench::scene();
  switch (format) {
    case kvtest::yuy2:
      return kvbench::yuy2Of(picture);
    case kvtest::nv12:
      return kvbench::nv12Of(picture);
    case kvtest::mjpg:
      return kvbench::mjpgOf(picture);
    default:
      return {};
  }
}

void BM_UploadFrame(benchmark::State& state) {
  const auto format = int32_t(state.range(0));
  // Create and Upload must match the exported signatures: a call through a wrong function type is
  // undefined.
  auto create = kv::PluginLibrary::resolveAs<Create>(kLibrary, "createTextureForCamera");
  auto upload = kv::PluginLibrary::resolveAs<Upload>(kLibrary, "uploadFrameBufferForCamera");
  if (!create || !upload) {
    state.SkipWithError("libvideo_output_plugin.so not found");
    return;
  }
  const int32_t camera = newCamera();
  create(camera, kWidth, kHeight);
  // The picture is encoded before the loop, so only the upload is timed. Packed YUY2 takes two
  // bytes a pixel, so frame_bytes is 1920 x 1080 x 2 = 4147200 for it, and 3110400 for NV12 at one
  // and a half.
  const std::vector<uint8_t> frame = frameOf(format);
  for (auto _ : state) upload(camera, frame.data(), int32_t(frame.size()), kWidth, kHeight, format);
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_bytes"] = double(frame.size());
}

void BM_UploadDescriptor(benchmark::State& state) {
  auto create = kv::PluginLibrary::resolveAs<Create>(kLibrary, "createTextureForCamera");
  auto upload = kv::PluginLibrary::resolveAs<UploadDma>(kLibrary, "uploadFrameDMABufferForCamera");
  if (!create || !upload) {
    state.SkipWithError("libvideo_output_plugin.so not found");
    return;
  }
  const int32_t camera = newCamera();
  create(camera, kWidth, kHeight);
  kvtest::MemFd descriptor(kvbench::nv12Of(kvbench::scene()));
  // Every iteration passes the same descriptor, so the loop relies on the upload leaving it open.
  for (auto _ : state) upload(camera, descriptor.fd(), kWidth, kHeight, kvtest::nv12);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_UploadFrame)
    ->ArgName("format")
    ->Arg(kvtest::yuy2)
    ->Arg(kvtest::nv12)
    ->Arg(kvtest::mjpg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadDescriptor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
