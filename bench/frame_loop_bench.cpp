// The bare frame loop against the simulated camera SDK: getImageFromCamera + freeImageBuffer (and
// the DMA pair) called directly, unpaced, at 1920x1080. Later pipeline benchmarks compare against it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "kvsim_control.h"
#include "support/event_loop.h"

namespace {

// Measures how fast frames can be taken and given back through plain function pointers looked up
// by name in the plugin library. Setup goes through the method channel and has to finish before
// the clock starts, so channel cost stays out of the rates. A setup failure throws, while a failed
// frame ends the loop and marks the run as skipped with an error.
constexpr const char* kLibrary = "libkovirasdk_plugin.so";

using GetImage = uint8_t* (*)(int32_t, int32_t*, int32_t, int32_t, int32_t, int32_t);
using FreeImage = void (*)(uint8_t*);
using GetDma = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t);
using ReleaseFd = int32_t (*)(int32_t, int32_t);

// Throws with the symbol's name and the loader's message, so a missing function stops the run here
// and not at a call through a null pointer.
template <class Fn>
Fn symbol(const char* name) {
  std::string error;
  auto fn = kv::PluginLibrary::resolveAs<Fn>(kLibrary, name, &error);
  if (!fn) throw std::runtime_error(std::string("cannot resolve ") + name + ": " + error);
  return fn;
}

// The member initialisers do the lookups, so constructing an Api either fills every pointer or
// throws. The decltype members take their signatures from the simulator's header and follow it
// when it changes.
struct Api {
  GetImage getImage = symbol<GetImage>("getImageFromCamera");
  FreeImage freeImage = symbol<FreeImage>("freeImageBuffer");
  GetDma getDma = symbol<GetDma>("getImageDMAFromCamera");
  ReleaseFd releaseFd = symbol<ReleaseFd>("releaseImageFd");
  decltype(&kvsim_reset) reset = symbol<decltype(&kvsim_reset)>("kvsim_reset");
  decltype(&kvsim_set_unpaced) setUnpaced = symbol<decltype(&kvsim_set_unpaced)>("kvsim_set_unpaced");
  decltype(&kvsim_outstanding_buffers) outstanding =
      symbol<decltype(&kvsim_outstanding_buffers)>("kvsim_outstanding_buffers");
};

// The lookups run on the first call and later calls reuse the result. If one throws, the static
// stays unset and the next call tries again.
const Api& api() {
  static const Api instance;
  return instance;
}

kv::json invoke(const std::string& method, kv::json args) {
  kv::MethodChannel channel("kovirasdk");
  kv::MethodReply reply = kvtest::run(channel.invoke(method, std::move(args)));
  if (!reply.isValue()) throw std::runtime_error(method + " failed");
  return reply.value;
}

// A fresh simulator with the camera at `discoveryIndex` streaming `format` at 1920x1080, unpaced.
int32_t startCamera(int discoveryIndex, int format) {
  // The reset goes first, so the unpaced mode and the camera opened below belong to the fresh
  // simulator.
  api().reset(nullptr);
  api().setUnpaced(1);
  const int64_t handle = invoke("initializeCameraDevice", discoveryIndex).get<int64_t>();
  invoke("openCamera", handle);
  const kv::json start = {handle, format, 1920, 1080};
  // Two failures are possible: a reply without a value throws inside invoke, and a value other
  // than 0 throws here.
  if (invoke("startStreaming", start) != 0) throw std::runtime_error("startStreaming refused");
  return static_cast<int32_t>(handle);
}

// Both rates come from the wall time of the whole loop: 1000 calls in 2 s give 500 fps and 2000 us
// per call.
void reportRates(benchmark::State& state, std::chrono::steady_clock::duration elapsed, int64_t bytes) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const auto calls = static_cast<double>(state.iterations());
  state.counters["fps"] = calls / seconds;
  state.counters["us_per_call"] = seconds * 1e6 / calls;
  state.SetBytesProcessed(bytes);
}

void frameLoop(benchmark::State& state, int format) {
  const int32_t handle = startCamera(0, format);
  const auto& a = api();
  int64_t bytes = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int32_t size = 0;
    uint8_t* frame = a.getImage(handle, &size, 3000, format, 1920, 1080);
    // Has to come before the read below, which uses size - 1 as an index.
    if (!frame || size <= 0) {
      state.SkipWithError("no frame");
      break;
    }
    // Reads the last byte, so the frame must be readable to its full reported size and the
    // compiler can't drop the access.
    benchmark::DoNotOptimize(frame[size - 1]);
    bytes += size;
    a.freeImage(frame);
  }
  reportRates(state, std::chrono::steady_clock::now() - begin, bytes);
  // Every frame taken was freed in the loop, so a count other than 0 means buffers were lost and
  // the run is reported as an error.
  if (a.outstanding() != 0) state.SkipWithError("frame buffers left behind");
}

void BM_FrameLoopYuy2(benchmark::State& state) { frameLoop(state, 1); }
void BM_FrameLoopMjpg(benchmark::State& state) { frameLoop(state, 4); }
void BM_FrameLoopNv12(benchmark::State& state) { frameLoop(state, 3); }

// The MIPI camera's descriptor loop: take a DMA frame and give the descriptor back.
void BM_DmaLoopYuy2(benchmark::State& state) {
  const int32_t handle = startCamera(1, 1);
  const auto& a = api();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Starting at -1 makes a call that leaves the descriptor unset fail the check below.
    int32_t fd = -1, status = 0;
    if (a.getDma(handle, &fd, &status, 3000) != 0 || status != 0 || fd < 0) {
      state.SkipWithError("no DMA frame");
      break;
    }
    a.releaseFd(handle, fd);
  }
  // No size comes back with a descriptor, so the bytes are worked out: YUY2 has 2 bytes per pixel,
  // 1920 * 1080 * 2 = 4147200 per frame.
  reportRates(state, std::chrono::steady_clock::now() - begin, state.iterations() * 1920 * 1080 * 2);
}

BENCHMARK(BM_FrameLoopYuy2)->Name("FrameLoop/YUY2/1920x1080")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoopMjpg)->Name("FrameLoop/MJPG/1920x1080")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoopNv12)->Name("FrameLoop/NV12/1920x1080")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DmaLoopYuy2)->Name("DmaLoop/YUY2/1920x1080")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // A mistyped option ends the program with 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
