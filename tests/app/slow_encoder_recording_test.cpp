// A recording whose encoder is slower than the camera, through the whole application (as in
// end_to_end_test.cpp) and the real recorder: the video keeps an even share of the frames to the
// end of the recording, and the window says how many were dropped when it says the video is saved.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <string>

#include "core/platform/channel/plugin_library.h"
#include "core/platform/state/provider.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/capture_tools/presentation/widgets/recording_button.h"
#include "native/ffprobe.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/recorder_counts.h"
#include "support/sim_control.h"
#include "video_record/video_record.h"

namespace kv {
namespace {

constexpr int kCameraFps = 30;

// The recorder's arrival clock in this test: each frame comes one camera frame time after the one
// before, however late the machine delivers it, so the file's frame times show what the recorder
// kept and nothing else.
std::atomic<int64_t> g_framesArrived{0};
int64_t frameClock() { return g_framesArrived.fetch_add(1) * 1000000 / kCameraFps; }

class SlowEncoderRecordingTest : public kvtest::AppTestFixture {
 protected:
  using SetClock = void (*)(int64_t (*)());
  using SetEncodeDelay = void (*)(int64_t);
  using HoldEncoder = void (*)(int32_t);

  void TearDown() override {
    if (holdEncoder) holdEncoder(0);
    if (setClock) setClock(nullptr);
    if (setEncodeDelay) setEncodeDelay(0);
    AppTestFixture::TearDown();
  }
  static int64_t framesReceived() { return kvtest::lastRecordingCounts().value_or(kvtest::RecorderCounts{}).received; }

  SetClock setClock = PluginLibrary::resolveAs<SetClock>(VideoRecord::kLibraryFileName, "kv_video_record_set_clock");
  SetEncodeDelay setEncodeDelay =
      PluginLibrary::resolveAs<SetEncodeDelay>(VideoRecord::kLibraryFileName, "kv_video_record_set_encode_delay");
  HoldEncoder holdEncoder =
      PluginLibrary::resolveAs<HoldEncoder>(VideoRecord::kLibraryFileName, "kv_video_record_hold_encoder");
};

TEST_F(SlowEncoderRecordingTest, DroppedFramesAreSpreadOverTheVideoAndTheWindowSaysHowMany) {
  ASSERT_TRUE(setClock && setEncodeDelay && holdEncoder) << "the recorder's test control is missing";
  // Each frame takes 100 ms to encode (10 a second of the camera's 30), as the recorder counts it
  // whatever the machine takes, and the encoder opens only after one and a half seconds of frames,
  // as FFV1 does at 1080p on a busy machine: it never catches up with the frames that queued
  // meanwhile.
  setClock(frameClock);
  setEncodeDelay(100000);
  start();
  chooseFirstCamera();
  auto* preview = shown<CameraPreviewSection>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
  QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->currentFps() > 0; }, 15000));
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  auto* button = shown<RecordingButton>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return button->isCameraReady(); }, 5000));
  kvtest::SnackbarRecorder snacks(window);

  auto notifier = ProviderContainer::root().read(videoRecordingProvider);
  auto recording = [&] { return notifier->state().hasData() && notifier->state().value().isRecording(); };
  holdEncoder(1);
  QTest::mouseClick(button->toggle(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil(recording, 15000));
  const std::string path = notifier->state().value().recording.outputPath().value_or("");
  // Eight seconds of the camera's frames in all, however long the machine takes for them.
  ASSERT_TRUE(kvtest::waitUntil([] { return framesReceived() >= 45; }, 60000));
  holdEncoder(0);
  ASSERT_TRUE(kvtest::waitUntil([] { return framesReceived() >= 240; }, 120000));
  QTest::mouseClick(button->toggle(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData() && !recording(); }, 30000));
  ASSERT_EQ(notifier->state().value().lastRecordedVideoPath, path);

  const auto counts = kvtest::lastRecordingCounts();
  ASSERT_TRUE(counts.has_value());
  EXPECT_GT(counts->dropped, 0);
  EXPECT_EQ(counts->encoded + counts->dropped, counts->received);
  const QString saved = QString::fromStdString("Video saved: " + path);
  const QString warning =
      QString("%1 of %2 frames were dropped: the encoder could not keep up").arg(counts->dropped).arg(counts->received);
  ASSERT_TRUE(snacks.waitFor(warning)) << warning.toStdString();
  // The saved video first, in green, then the warning in red.
  const auto& shownBars = snacks.messages();
  const auto savedBar =
      std::find_if(shownBars.begin(), shownBars.end(), [&](const auto& m) { return m.text == saved; });
  ASSERT_NE(savedBar, shownBars.end());
  EXPECT_FALSE(savedBar->isError);
  ASSERT_NE(savedBar + 1, shownBars.end());
  EXPECT_EQ((savedBar + 1)->text, warning);
  EXPECT_TRUE((savedBar + 1)->isError);
  EXPECT_TRUE(logText().contains(warning)) << "the log says it too";

  // The frames kept are spread over the recording to its end, without a run of them missing.
  const auto times = kvtest::framePacketTimes(path);
  ASSERT_TRUE(times.has_value());
  EXPECT_EQ(int64_t(times->size()), counts->encoded);
  ASSERT_FALSE(times->empty());
  const double lastArrival = double(counts->received - 1) / kCameraFps;
  EXPECT_GE(times->back(), lastArrival - 0.25) << "the end of the recording is missing";
  EXPECT_LE(kvtest::largestGapSeconds(*times), 0.25) << "frames were dropped in a run, not spread";
}

}  // namespace
}  // namespace kv
