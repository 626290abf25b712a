/*
 * Checks how frames become pixels on screen: first the painter alone, then the view that turns raw
 * camera frames into a QImage and paints it, and last the whole path from a simulated camera.
 * setFrame returns before the conversion is finished, so the tests wait on conversionsDone and
 * isConverting before they look at picture() or grab the view. In the last test a frame goes from
 * the stream manager through the frames notifier and a per-camera provider to a listener, which
 * gives it to the view.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/method_channel.h"
#include "core/widgets/image_painter.h"
#include "core/widgets/software_rendered_camera.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "features/camera_management/stream_test_support.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace {

using kv::ImagePainter;
using kv::SoftwareRenderedCamera;

// Takes ints so that values above 127 can be listed without a narrowing error; the cast keeps
// their bit pattern.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

// An RGBA frame of one colour.
QByteArray solid(int width, int height, QColor c) {
  QByteArray out;
  for (int i = 0; i < width * height; ++i) out.append(bytes({c.red(), c.green(), c.blue(), 255}));
  return out;
}

// The canvas starts white, so a pixel the painter leaves alone can be told from one it paints
// black.
QImage paintInto(const ImagePainter& painter, QSize size) {
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  painter.paint(p, QSizeF(size));
  return canvas;
}

TEST(ImagePainterTest, PaintsBlackWithoutPictureAndThePictureContainedAndCentred) {
  EXPECT_EQ(paintInto(ImagePainter(), {40, 20}).pixelColor(5, 5), QColor(Qt::black));

  auto picture = std::make_shared<const QImage>([] {
    QImage image(20, 20, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    return image;
  }());
  // A square picture in a 2:1 area: a centred 100 x 100 square, the area shows on both sides.
  QImage shown = paintInto(ImagePainter(picture), {200, 100});
  // The square covers x from 50 to 149: 52 and 147 lie just inside it, 45 and 155 just outside.
  EXPECT_EQ(shown.pixelColor(100, 50), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(52, 2), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(147, 97), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(45, 50), QColor(Qt::white));
  EXPECT_EQ(shown.pixelColor(155, 50), QColor(Qt::white));

  // Pictures are compared by pointer, not by pixels: an equal copy still asks for a repaint.
  EXPECT_FALSE(ImagePainter(picture).shouldRepaint(ImagePainter(picture)));
  EXPECT_TRUE(ImagePainter(std::make_shared<const QImage>(*picture)).shouldRepaint(ImagePainter(picture)));
  EXPECT_TRUE(ImagePainter().shouldRepaint(ImagePainter(picture)));
}

class SoftwareRenderedCameraTest : public ::testing::Test {
 protected:
  static QImage shown(SoftwareRenderedCamera& view) { return view.grab().toImage(); }
  // The count also rises for a conversion that fails, so this wait works for bad frames too. Both
  // conditions are needed, because a waiting frame may start converting after the count is
  // reached.
  static bool convertedAll(SoftwareRenderedCamera& view, int count) {
    return kvtest::waitUntil([&] { return view.conversionsDone() >= count && !view.isConverting(); });
  }
  kvtest::ThreadLogCapture log;
};

TEST_F(SoftwareRenderedCameraTest, SpinsUntilTheFirstPictureThenPaintsFramesOfEveryKind) {
  SoftwareRenderedCamera view;
  view.resize(40, 40);
  view.show();
  // No frame: a progress ring around the middle, nothing else.
  QImage waiting = shown(view);
  EXPECT_EQ(waiting.pixelColor(20, 4), view.palette().color(QPalette::Highlight));
  EXPECT_FALSE(view.picture());

  struct Case {
    const char* name;
    QByteArray frame;
    int width, height, format;
    QColor expected;
  };
  // With full-range BT.601 factors, Y 76, U 85, V 255 gives red 76 + 1.402 * 127 = 254, while
  // green and blue come out near 0. The short NV12 frame has 5 bytes where 2 x 2 needs 4 + 2 = 6;
  // it and the unsupported format give a red picture, not a failed conversion.
  const Case cases[] = {
      // Exactly width x height x 4 bytes is RGBA whatever the format code.
      {"rgba from dma", solid(2, 2, QColor(10, 200, 30)), 2, 2, 10, QColor(10, 200, 30)},
      {"rgba under yuy2 code", solid(2, 2, QColor(90, 80, 70)), 2, 2, 1, QColor(90, 80, 70)},
      // BGRA and BGRX: red and blue in their places, BGRX opaque.
      {"bgra", bytes({10, 20, 200, 255, 10, 20, 200, 255}), 2, 1, 5, QColor(200, 20, 10)},
      {"bgrx", bytes({10, 20, 200, 0, 10, 20, 200, 0}), 2, 1, 6, QColor(200, 20, 10)},
      {"yuy2 grey", bytes({128, 128, 128, 128}), 2, 1, 1, QColor(128, 128, 128)},
      {"uyvy red", bytes({85, 76, 255, 76}), 2, 1, 2, QColor(254, 0, 0)},
      {"nv12 red", bytes({76, 76, 76, 76, 85, 255}), 2, 2, 3, QColor(254, 0, 0)},
      {"short nv12", bytes({1, 2, 3, 4, 5}), 2, 2, 3, QColor(255, 0, 0)},
      {"unsupported", QByteArray(8, '\0'), 2, 2, 7, QColor(255, 0, 0)},
  };
  int done = 0;
  for (const Case& c : cases) {
    // Each frame is waited for before the next is given, since a frame still waiting would be
    // replaced. The count runs on over all cases because they share one view.
    view.setFrame(c.frame, c.width, c.height, c.format);
    ASSERT_TRUE(convertedAll(view, ++done)) << c.name;
    ASSERT_TRUE(view.picture()) << c.name;
    EXPECT_EQ(view.picture()->pixelColor(0, 0), c.expected) << c.name;
    // A 2 x 1 frame fills only rows 10 to 29 of the 40 x 40 view, so the middle is a point that
    // frames of both shapes cover.
    EXPECT_EQ(shown(view).pixelColor(20, 20), c.expected) << c.name;
  }
  EXPECT_TRUE(log.contains("Unsupported format: 7 (RGB formats not yet implemented)"));
}

TEST_F(SoftwareRenderedCameraTest, FailedConversionKeepsThePreviousPicture) {
  SoftwareRenderedCamera view(bytes({128, 128, 128, 128}), 2, 1, 1);
  view.resize(20, 10);
  view.show();
  ASSERT_TRUE(convertedAll(view, 1));
  const auto first = view.picture();
  ASSERT_TRUE(first);

  // A YUY2 frame longer than width x height x 2 (but not RGBA-sized) and broken JPEG data.
  view.setFrame(QByteArray(2 * 1 * 2 + 2, '\x80'), 2, 1, 1);
  ASSERT_TRUE(convertedAll(view, 2));
  view.setFrame(QByteArray("not a jpeg"), 2, 1, 4);
  ASSERT_TRUE(convertedAll(view, 3));
  // Compares pointers: the view must still hold the very same picture, not an equal one made anew.
  EXPECT_EQ(view.picture(), first);
  EXPECT_EQ(shown(view).pixelColor(10, 5), QColor(128, 128, 128));
  EXPECT_TRUE(log.contains("Error converting YUV to image: "));
  EXPECT_TRUE(log.contains("Error decoding MJPEG: "));
}

TEST_F(SoftwareRenderedCameraTest, FramesGivenDuringAConversionLeaveOnlyTheLatestWaiting) {
  // Declared before the view, so that what the converter captures by reference is destroyed after
  // it.
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::vector<int> converted;  // first byte of each converted frame
  SoftwareRenderedCamera view;
  // Holds every conversion until the test opens the gate, then notes the frame's first byte, which
  // is the red value of a solid frame and so tells which frame was converted.
  view.setConverter([&](const QByteArray& frame, int width, int height, int format, const kv::YuvShader::LogSink&) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return open; });
    converted.push_back(static_cast<uint8_t>(frame[0]));
    return std::optional<QImage>(kv::YuvShader::createImageFromRgba(frame, width, height, format));
  });
  view.resize(10, 10);
  view.show();

  // Frame 1 starts converting and blocks, frame 2 waits, and frame 3 takes the place of frame 2.
  // That leaves two conversions, 1 and 3.
  view.setFrame(solid(1, 1, QColor(1, 0, 0)), 1, 1, 10);
  view.setFrame(solid(1, 1, QColor(2, 0, 0)), 1, 1, 10);
  view.setFrame(solid(1, 1, QColor(3, 0, 0)), 1, 1, 10);
  EXPECT_TRUE(view.isConverting());
  {
    // Set under the mutex, or the converter could find the gate closed, miss the notification and
    // then sleep for good.
    std::lock_guard lock(mutex);
    open = true;
  }
  released.notify_all();
  ASSERT_TRUE(convertedAll(view, 2));
  // Gives an unwanted third conversion time to show up before the list is checked.
  kvtest::pump(20);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(converted, (std::vector<int>{1, 3}));
  }
  EXPECT_EQ(view.picture()->pixelColor(0, 0).red(), 3);

  // The frame given last again is not converted again.
  const int before = view.conversionsDone();
  QByteArray same = solid(1, 1, QColor(4, 0, 0));
  // The second call may come while the first is still converting, so the repeat has to be
  // recognised against the last frame given, not the last one converted.
  view.setFrame(same, 1, 1, 10);
  view.setFrame(same, 1, 1, 10);
  ASSERT_TRUE(convertedAll(view, before + 1));
  kvtest::pump(20);
  EXPECT_EQ(view.conversionsDone(), before + 1);
}

TEST_F(SoftwareRenderedCameraTest, ViewThatGoesDuringAConversionIsNotTouched) {
  auto view = std::make_unique<SoftwareRenderedCamera>(QByteArray(640 * 480 * 2, '\x40'), 640, 480, 1);
  // The frame has 614400 bytes, so its conversion may well still be running here. The pump that
  // follows lets a late result arrive after the view is gone; only a crash would fail this test.
  view.reset();
  kvtest::pump(50);
  SUCCEED();
}

// With the switch on, a streaming simulated camera's frames reach the holder and the view.
TEST_F(SoftwareRenderedCameraTest, StreamingSimulatedCameraIsPaintedBySoftware) {
  setenv("KOVIRA_SOFTWARE_RENDERING", "1", 1);
  kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  auto& sim = kvtest::SimControl::instance();
  sim.reset(R"({"cameras": [{"name": "Kovira USB", "path": "/dev/video0", "interface": "USB", "maker": true,
                "formats": [{"format": 1, "width": 64, "height": 48, "framerate": 30}]}]})");
  auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(0));
  ASSERT_TRUE(handle.isSuccess() && handle.data()->isValid());
  ASSERT_TRUE(kvtest::run(kv::KoviraSDKService::openCamera(*handle.data())).isSuccess());
  const kv::KyCameraHandle cameraHandle = *handle.data();
  constexpr int kCameraId = 1000;
  {
    // The inner block ends the view, the container and the manager, in that order, before the
    // buffers are counted and the camera is closed.
    kv::CameraStreamEnvironment environment;
    // Answers for any device path with the opened camera, and below with id 1000, the same id the
    // listener's provider is asked for.
    environment.cameraHandle = [cameraHandle](const std::string&) { return std::optional(cameraHandle); };
    environment.uniqueId = [](const std::string&) { return std::optional<int>(1000); };
    kv::CameraStreamManager manager(std::move(environment));
    kv::ProviderContainer container;
    container.overrideProvider(kv::softwareRenderingFramesProvider, [&manager](kv::Ref& ref) {
      return kv::SoftwareRenderingFramesNotifier::create(ref, &manager);
    });
    ASSERT_TRUE(container.read(kv::isSoftwareRenderingProvider));
    // Read once so that the notifier exists before the stream delivers its first frame.
    container.read(kv::softwareRenderingFramesProvider);

    SoftwareRenderedCamera view;
    view.resize(64, 48);
    view.show();
    auto subscription = container.listen<std::optional<kv::SoftwareRenderingFrame>>(
        kv::softwareRenderingFrameProvider(kCameraId), [&view](const auto&, const auto& frame) {
          if (frame) view.setFrame(frame->frameData, frame->width, frame->height, frame->format);
        });

    kv::CameraStreamStart start;
    start.devicePath = "/dev/video0";
    start.format = 1;
    start.formatIndex = 0;
    start.framerate = 30;
    start.width = 64;
    start.height = 48;
    ASSERT_TRUE(kvtest::run(manager.startCameraStream(start)).isRight());
    ASSERT_TRUE(kvtest::waitUntil([&] { return view.picture() != nullptr; }));
    EXPECT_EQ(view.picture()->size(), QSize(64, 48));
    const QImage first = shown(view);
    // The pattern moves: a later frame paints another picture.
    ASSERT_TRUE(kvtest::waitUntil([&] { return shown(view) != first; }));
    // The stream stops first, then the listener goes while the view it captured by reference is
    // still alive.
    ASSERT_TRUE(kvtest::run(manager.stopCameraStream("/dev/video0")).isRight());
    subscription.close();
    container.disposeAll();
  }
  unsetenv("KOVIRA_SOFTWARE_RENDERING");
  // A worker may still hold a frame, so the buffer count means something only after the workers
  // have ended.
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_EQ(sim.outstandingBuffers(), 0);
  kvtest::run(kv::KoviraSDKService::closeCamera(cameraHandle));
  sim.reset();
}

}  // namespace
