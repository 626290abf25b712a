#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <memory>
#include <thread>

#include "core/widgets/texture_view.h"
#include "kv_video_output_host.h"
#include "native/video_output_plugin_calls.h"
#include "support/event_loop.h"

namespace {

using kv::TextureView;
using Fit = kv::TextureView::Fit;

// The plugin calls with a check for a held scaled copy of a size.
struct Plugin : kvtest::VideoOutputPluginCalls {
  bool hasScaledCopy(int64_t texture, QSize size) const {
    KvVideoFrameRef* ref = acquireScaled(texture, size.width(), size.height(), nullptr);
    if (ref) release(ref);
    return ref != nullptr;
  }
};

// An RGBA frame made of vertical bands, left to right.
std::vector<uint8_t> columnFrame(int width, int height, const std::vector<QColor>& bands) {
  std::vector<uint8_t> frame;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const QColor& c = bands[size_t(x) * bands.size() / width];
      frame.insert(frame.end(), {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), 255});
    }
  }
  return frame;
}

// An RGBA frame made of horizontal bands, top to bottom.
std::vector<uint8_t> bandedFrame(int width, int height, const std::vector<QColor>& bands) {
  std::vector<uint8_t> frame;
  for (int y = 0; y < height; ++y) {
    const QColor& c = bands[size_t(y) * bands.size() / height];
    for (int x = 0; x < width; ++x)
      frame.insert(frame.end(), {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), 255});
  }
  return frame;
}

class TextureViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.create && plugin.upload);
    ASSERT_TRUE(TextureView::hostAvailable());
    static std::atomic<int32_t> nextCamera{7000};
    camera = nextCamera++;
    texture = plugin.create(camera, 20, 20);
    ASSERT_GT(texture, 0);
  }

  // Uploads from another thread, as a streaming worker does.
  void uploadFromWorker(const std::vector<uint8_t>& frame, int width, int height) {
    std::thread worker([&] { plugin.upload(camera, frame.data(), int32_t(frame.size()), width, height, 10); });
    worker.join();
  }

  static QImage shown(TextureView& view) { return view.grab().toImage(); }

  Plugin plugin;
  int32_t camera = 0;
  int64_t texture = 0;
};

TEST_F(TextureViewTest, PaintsEachNewFrameOfItsTextureFittedInside) {
  TextureView view(texture);
  view.resize(200, 100);
  view.show();
  // Before the first frame: only the background.
  EXPECT_EQ(shown(view).pixelColor(100, 50), QColor(Qt::black));

  uploadFromWorker(bandedFrame(20, 20, {Qt::red}), 20, 20);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view.paintedSequence() == 1; }));
  QImage picture = shown(view);
  // A square frame in a 2:1 view: a centred 100 x 100 square, black bars on both sides.
  EXPECT_EQ(picture.pixelColor(100, 50), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(55, 5), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(20, 50), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(180, 50), QColor(Qt::black));

  uploadFromWorker(bandedFrame(20, 20, {Qt::blue}), 20, 20);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view.paintedSequence() == 2; }));
  EXPECT_EQ(shown(view).pixelColor(100, 50), QColor(Qt::blue));
}

TEST_F(TextureViewTest, AViewSmallerThanTheFrameDrawsACopyScaledToItsSize) {
  const std::vector<uint8_t> redBlue = columnFrame(400, 200, {Qt::red, Qt::blue});
  const std::vector<uint8_t> greenWhite = columnFrame(400, 200, {Qt::green, Qt::white});
  TextureView view(texture);
  view.resize(100, 50);
  view.show();
  // The first frame is drawn scaled from the full frame, and the view asks for its size.
  uploadFromWorker(redBlue, 400, 200);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view.paintedSequence() == 1; }));
  EXPECT_TRUE(view.paintedScaledSize().isEmpty());
  EXPECT_EQ(view.paintedFrameSize(), QSize(400, 200));

  uploadFromWorker(greenWhite, 400, 200);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view.paintedSequence() == 2; }));
  EXPECT_EQ(view.paintedScaledSize(), QSize(100, 50));
  EXPECT_EQ(view.paintedFrameSize(), QSize(400, 200));
  QImage picture = shown(view);
  EXPECT_EQ(picture.pixelColor(10, 25), QColor(Qt::green));
  EXPECT_EQ(picture.pixelColor(90, 25), QColor(Qt::white));

  // A new size asks for new copies and lets the old ones go; a hidden view asks for none.
  view.resize(60, 30);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    uploadFromWorker(redBlue, 400, 200);  // the copy of the new size comes with a later frame
    return view.paintedScaledSize() == QSize(60, 30);
  }));
  EXPECT_FALSE(plugin.hasScaledCopy(texture, QSize(100, 50)));
  EXPECT_EQ(shown(view).pixelColor(5, 15), QColor(Qt::red));
  EXPECT_TRUE(plugin.hasScaledCopy(texture, QSize(60, 30)));
  view.hide();
  EXPECT_FALSE(plugin.hasScaledCopy(texture, QSize(60, 30)));

  // Larger than the frame: the full frame is drawn and no copy is made.
  view.show();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    uploadFromWorker(redBlue, 400, 200);
    return view.paintedScaledSize() == QSize(60, 30);
  }));
  view.resize(800, 400);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    uploadFromWorker(greenWhite, 400, 200);
    return view.paintedScaledSize().isEmpty() && shown(view).pixelColor(10, 200) == QColor(Qt::green);
  }));
  EXPECT_FALSE(plugin.hasScaledCopy(texture, QSize(60, 30)));
}

TEST_F(TextureViewTest, CoverAndFillUseTheWholeViewInTheirOwnWays) {
  // Top quarter green, the rest white.
  uploadFromWorker(bandedFrame(20, 20, {Qt::green, Qt::white, Qt::white, Qt::white}), 20, 20);
  TextureView view(texture, Fit::fill);
  view.resize(200, 100);
  view.show();
  QImage filled = shown(view);
  EXPECT_EQ(filled.pixelColor(5, 10), QColor(Qt::green));  // stretched: the band keeps its quarter
  EXPECT_EQ(filled.pixelColor(195, 90), QColor(Qt::white));

  view.setFit(Fit::cover);
  QImage covered = shown(view);
  // Scaled to 200 x 200 and cut to the middle half: the top band is cut away, so the pixel
  // that showed it above is white now.
  EXPECT_EQ(covered.pixelColor(5, 10), QColor(Qt::white));
  EXPECT_EQ(covered.pixelColor(195, 98), QColor(Qt::white));
  EXPECT_EQ(view.paintedSequence(), 1u);
}

TEST_F(TextureViewTest, FittedRectangles) {
  const QRectF area(0, 0, 711.1, 400);
  QRectF contain = TextureView::fittedRect(QSizeF(640, 480), area, Fit::contain);
  EXPECT_NEAR(contain.width(), 533.33, 0.01);
  EXPECT_DOUBLE_EQ(contain.height(), 400);
  EXPECT_NEAR(contain.center().x(), area.center().x(), 1e-9);
  EXPECT_EQ(TextureView::fittedRect(QSizeF(640, 480), area, Fit::fill), area);
  QRectF cover = TextureView::fittedRect(QSizeF(640, 480), area, Fit::cover);
  EXPECT_NEAR(cover.width(), 711.1, 0.01);
  EXPECT_GT(cover.height(), 400);
  EXPECT_EQ(TextureView::fittedRect(QSizeF(), area, Fit::contain), area);
}

TEST_F(TextureViewTest, SwitchingTexturesShowsTheNewOneAndNoneShowsNothing) {
  uploadFromWorker(bandedFrame(20, 20, {Qt::red}), 20, 20);
  int32_t otherCamera = camera + 100000;
  int64_t other = plugin.create(otherCamera, 4, 4);
  std::vector<uint8_t> yellow = bandedFrame(4, 4, {Qt::yellow});
  plugin.upload(otherCamera, yellow.data(), int32_t(yellow.size()), 4, 4, 10);

  TextureView view(texture, Fit::fill);
  view.resize(50, 50);
  view.show();
  EXPECT_EQ(shown(view).pixelColor(25, 25), QColor(Qt::red));
  view.setTextureId(other);
  EXPECT_EQ(shown(view).pixelColor(25, 25), QColor(Qt::yellow));
  view.setTextureId(0);
  EXPECT_EQ(shown(view).pixelColor(25, 25), QColor(Qt::black));
  view.setTextureId(987654321);  // unknown: nothing to show
  EXPECT_EQ(shown(view).pixelColor(25, 25), QColor(Qt::black));
}

TEST_F(TextureViewTest, ViewsComeAndGoWhileAWorkerKeepsUploading) {
  std::atomic<bool> running{true};
  std::vector<uint8_t> frame = bandedFrame(20, 20, {Qt::cyan});
  std::thread worker([&] {
    while (running) plugin.upload(camera, frame.data(), int32_t(frame.size()), 20, 20, 10);
  });
  for (int i = 0; i < 20; ++i) {
    auto view = std::make_unique<TextureView>(texture);
    view->resize(40, 40);
    view->show();
    kvtest::waitUntil([&] { return view->paintedSequence() > 0; }, 2000);
    view.reset();  // its callback may be running on the worker right now
    kvtest::pump(2);
  }
  running = false;
  worker.join();
  TextureView last(texture);
  last.resize(40, 40);
  last.show();
  EXPECT_EQ(shown(last).pixelColor(20, 20), QColor(Qt::cyan));
}

}  // namespace
