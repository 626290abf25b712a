// What one grid slot's picture costs per 1920 x 1080 YUY2 frame (offscreen platform), drawn into a
// 460 x 259 slot: the user-interface thread's time to draw the full frame scaled (converting it
// first, as the first reader), its time to draw a copy scaled on the uploading thread, and the
// uploading thread's time with and without such a copy asked for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <memory>

#include "core/widgets/texture_view.h"
#include "kv_video_output_host.h"
#include "media_bench_frames.h"
#include "native/media_test_frames.h"
#include "native/video_output_plugin_calls.h"

namespace {

constexpr int kSlotWidth = 460;
constexpr int kSlotHeight = 259;
using kvbench::kHeight;
using kvbench::kWidth;

struct Plugin : kvtest::VideoOutputPluginCalls {
  int32_t newCamera() {
    static std::atomic<int32_t> next{9500};
    const int32_t camera = next++;
    texture = create(camera, kWidth, kHeight);
    return camera;
  }
  int64_t texture = 0;
};

// The plugin's calls, or none (the benchmark skipped) when the library cannot be loaded.
std::unique_ptr<Plugin> openPlugin(benchmark::State& state) {
  try {
    return std::make_unique<Plugin>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

const std::vector<uint8_t>& yuy2Frame() {
  static const std::vector<uint8_t> frame = kvbench::yuy2Of(kvbench::scene());
  return frame;
}

void ignoreFrame(void*, int64_t, uint64_t) {}

// The draw of every frame before copies were scaled for the views: the full frame, converted by
// its first reader and scaled while drawn.
void BM_DrawFullFrameIntoSlot(benchmark::State& state) {
  auto plugin = openPlugin(state);
  if (!plugin) return;
  const int32_t camera = plugin->newCamera();
  QImage slot(kSlotWidth, kSlotHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    plugin->upload(camera, yuy2Frame().data(), int32_t(yuy2Frame().size()), kWidth, kHeight, kvtest::yuy2);
    state.ResumeTiming();
    KvVideoFrame frame{};
    KvVideoFrameRef* ref = plugin->acquire(plugin->texture, &frame);
    QPainter painter(&slot);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, kSlotWidth, kSlotHeight),
                      QImage(frame.rgba, frame.width, frame.height, frame.stride, QImage::Format_RGBA8888));
    painter.end();
    plugin->release(ref);
  }
  state.SetItemsProcessed(state.iterations());
}

// A slot's texture view painting the copy prepared for its size.
void BM_PaintScaledCopyInSlot(benchmark::State& state) {
  auto plugin = openPlugin(state);
  if (!plugin) return;
  const int32_t camera = plugin->newCamera();
  auto upload = [&] {
    plugin->upload(camera, yuy2Frame().data(), int32_t(yuy2Frame().size()), kWidth, kHeight, kvtest::yuy2);
  };
  kv::TextureView view(plugin->texture);
  view.resize(kSlotWidth, kSlotHeight);
  view.show();
  for (int i = 0; i < 3; ++i) {
    upload();
    QCoreApplication::processEvents();
    view.repaint();  // asks for copies of its size
  }
  for (auto _ : state) {
    state.PauseTiming();
    upload();
    state.ResumeTiming();
    view.repaint();
  }
  if (view.paintedScaledSize() != QSize(kSlotWidth, kSlotHeight)) state.SkipWithError("the view drew no scaled copy");
  state.SetItemsProcessed(state.iterations());
}

// The uploading thread's time per frame; with a copy asked for it converts and scales the frame.
void BM_UploadForSlot(benchmark::State& state) {
  const bool scaled = state.range(0) != 0;
  auto plugin = openPlugin(state);
  if (!plugin) return;
  const int32_t camera = plugin->newCamera();
  const int64_t listener = plugin->addListener(plugin->texture, ignoreFrame, nullptr);
  plugin->upload(camera, yuy2Frame().data(), int32_t(yuy2Frame().size()), kWidth, kHeight, kvtest::yuy2);
  if (scaled) plugin->setScaledSize(listener, kSlotWidth, kSlotHeight);
  for (auto _ : state) {
    plugin->upload(camera, yuy2Frame().data(), int32_t(yuy2Frame().size()), kWidth, kHeight, kvtest::yuy2);
  }
  plugin->removeListener(listener);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DrawFullFrameIntoSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScaledCopyInSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadForSlot)->ArgName("scaled_copy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
