// Texture upload cost per 1920 x 1080 frame: conversion to RGBA and storing it, for YUY2,
// NV12 and MJPG byte frames and an NV12 descriptor.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>

#include "core/platform/channel/plugin_library.h"
#include "native/media_test_frames.h"

namespace {

constexpr const char* kLibrary = "libvideo_output_plugin.so";
constexpr int kWidth = 1920, kHeight = 1080;

using Create = int64_t (*)(int32_t, int32_t, int32_t);
using Upload = void (*)(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
using UploadDma = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);

int32_t newCamera() {
  static std::atomic<int32_t> next{9000};
  return next++;
}

// A camera-like picture: smooth gradients with some detail, so JPEG sizes are realistic.
QImage scene() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) row[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight, ((x / 8) ^ (y / 8)) & 0xFF);
  }
  return image;
}

std::vector<uint8_t> frameOf(int32_t format) {
  switch (format) {
    case kvtest::yuy2:
      return kvtest::packed422Frame(kWidth, kHeight, false);
    case kvtest::nv12:
      return kvtest::nv12Frame(kWidth, kHeight);
    case kvtest::mjpg:
      return kvtest::jpegOf(scene(), 85);
    default:
      return {};
  }
}

void BM_UploadFrame(benchmark::State& state) {
  const auto format = int32_t(state.range(0));
  auto create = kv::PluginLibrary::resolveAs<Create>(kLibrary, "createTextureForCamera");
  auto upload = kv::PluginLibrary::resolveAs<Upload>(kLibrary, "uploadFrameBufferForCamera");
  if (!create || !upload) {
    state.SkipWithError("libvideo_output_plugin.so not found");
    return;
  }
  const int32_t camera = newCamera();
  create(camera, kWidth, kHeight);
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
  kvtest::MemFd descriptor(kvtest::nv12Frame(kWidth, kHeight));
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
