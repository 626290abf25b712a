/*
 * Clicks the snapshot and record buttons with simulated mouse events and checks the icon, enabled
 * state, timer text and snack bars that follow. The first fixture runs use cases and notifiers
 * over fakes and a hand-moved clock, put in place by provider overrides in a root scope. The
 * second adds a preview section over the same notifiers and records the bars it shows. A test
 * first waits until its notifier holds data, then turns streaming on through setStreaming, which
 * also runs the watchers, and then clicks. Completers hold an operation open so that the state
 * between a click and its answer can be checked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/managers/texture_manager.h"
#include "core/platform/async.h"
#include "core/platform/preferences/preference_store.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/widgets/preview_test_support.h"
#include "features/capture_tools/capture_test_support.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"
#include "features/capture_tools/presentation/providers/capture_camera_source.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/capture_tools/presentation/widgets/capture_button.h"
#include "features/capture_tools/presentation/widgets/recording_button.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"

namespace {

using std::chrono::seconds;

// The buttons over holders with fake recorder, worker and capture library, and a camera source
// whose camera and streaming flag the test sets.
class CaptureButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
    // temporary folder.
    ASSERT_TRUE(temp.isValid());
    store = std::make_shared<kv::PreferenceStore>(temp.filePath("prefs.json"));
    downloads = temp.filePath("downloads").toStdString();
    // The fake capture writes into this folder, and QFile does not create missing parent folders.
    std::filesystem::create_directories(downloads);

    // These callbacks read the fixture's camera and streaming set at the moment they are called,
    // so a test can change either after the widget has been built. They hold this, which is why
    // TearDown has to take the source away again.
    auto source = std::make_shared<kv::CaptureCameraSource>();
    source->selectedCamera = [this] { return kv::CaptureCameraState::data(camera); };
    source->watchSelectedCamera = [this](std::function<void()> onChange) { return watch(std::move(onChange)); };
    source->streamingFlag = [this](const std::string& path) { return streaming->isStreaming(path); };
    source->watchStreaming = [this](std::function<void()> onChange) { return watch(std::move(onChange)); };
    kv::CaptureCameraSource::setDefault(source);

    // The store and the media folder are handed over as functions, and the clock is the manual
    // one, so saved files land in the temporary folder under names a test can predict.
    auto media = std::make_shared<kv::ManageMediaDirectoryUseCase>(
        [this] { return store; }, [this] { return temp.filePath("media"); }, clock.function());
    kv::CaptureImageUseCase::Environment capture;
    // Plays the part of the capture: it leaves an empty image.jpg in the downloads folder and
    // reports success. With holdCapture set it waits first, so the file does not exist until the
    // test completes the hold.
    capture.requestCapture = [this](std::string) -> QCoro::Task<kv::Result<kv::Unit>> {
      if (holdCapture) co_await *holdCapture;
      QFile file(QString::fromStdString(downloads + "/image.jpg"));
      file.open(QIODevice::WriteOnly);
      co_return kv::success();
    };
    capture.downloadDirectory = [this]() -> QCoro::Task<std::string> {
      // A copy: GCC 12 moves from a member named in co_return.
      co_return std::string(downloads);
    };
    // Waits inside the use case end at once, so a capture costs no real time.
    capture.delay = [](int) -> QCoro::Task<> { co_return; };
    capture.clock = clock.function();
    auto captureUseCase = std::make_shared<kv::CaptureImageUseCase>(streaming, capture);
    // The factory can run after SetUp has returned. It therefore copies the shared pointers
    // instead of referring to locals, and takes this for the camera, which it reads anew on each
    // call.
    scope.container().overrideProvider(kv::imageCaptureProvider, [=, this](kv::Ref&) {
      return std::make_shared<kv::ImageCaptureNotifier>(captureUseCase, media, [this] { return camera; });
    });

    kv::VideoRecordingEnvironment environment;
    environment.startFeeding = [](std::string) -> QCoro::Task<kv::Result<kv::Unit>> { co_return kv::success(); };
    environment.stopFeeding = environment.startFeeding;
    // A delay ends at once unless holdStop is set. The start and stop test uses that to freeze a
    // stop halfway and look at the hourglass.
    environment.delay = [this](int) -> QCoro::Task<> {
      if (holdStop) co_await *holdStop;
    };
    environment.clock = clock.function();
    // Ten minutes is far longer than a test lasts, so the timer does not tick by itself; a test
    // moves the clock and calls onClockTick to update the shown time.
    environment.clockIntervalMs = 600000;
    scope.container().overrideProvider(kv::videoRecordingProvider, [=, this](kv::Ref&) {
      return std::make_shared<kv::VideoRecordingNotifier>(
          std::make_shared<kv::StartVideoRecordingUseCase>(repository, streaming),
          std::make_shared<kv::StopVideoRecordingUseCase>(repository),
          std::make_shared<kv::GetVideoRecordingStatusUseCase>(repository), media, [this] { return camera; },
          environment);
    });
  }
  // The default source is shared by the whole process and its callbacks point into this fixture,
  // so it must be gone before the fixture is destroyed.
  void TearDown() override { kv::CaptureCameraSource::setDefault(nullptr); }

  // Registers a callback for as long as the caller keeps the returned token. The list holds weak
  // pointers, so dropping the token is the whole of unsubscribing. shared_ptr<void> hides the type
  // but still destroys the function correctly.
  std::shared_ptr<void> watch(std::function<void()> onChange) {
    auto token = std::make_shared<std::function<void()>>(std::move(onChange));
    watchers.push_back(token);
    return token;
  }
  // Changes the fake's set first and calls the watchers afterwards, so a callback that asks
  // isStreaming gets the new answer. Callbacks run within this call, which lets a test check a
  // button on the next line.
  void setStreaming(bool on) {
    if (on) {
      streaming->streaming.insert("/dev/video0");
    } else {
      streaming->streaming.clear();
    }
    for (auto& weak : watchers) {
      // lock skips a watcher whose owner has gone and keeps a living one in existence while it
      // runs.
      if (auto callback = weak.lock()) (*callback)();
    }
  }
  // The widget has no parent, so the caller owns it. It has to be shown because isVisible is false
  // for every child of a hidden window, and the tests check the visibility of the parts.
  template <class W>
  std::unique_ptr<W> show() {
    auto widget = std::make_unique<W>();
    widget->show();
    return widget;
  }

  kvtest::RootScope scope;
  QTemporaryDir temp;
  std::shared_ptr<kv::PreferenceStore> store;
  std::string downloads;
  // One clock serves the media folder, the capture and the recording, so advance moves the time
  // for all three.
  kvtest::ManualClock clock;
  std::shared_ptr<kvtest::FakeStreamingService> streaming = std::make_shared<kvtest::FakeStreamingService>();
  std::shared_ptr<kvtest::FakeRecordingRepository> repository = std::make_shared<kvtest::FakeRecordingRepository>();
  std::optional<kv::CameraEntity> camera = kvtest::testCamera();
  std::vector<std::weak_ptr<std::function<void()>>> watchers;
  // Empty means no hold. The fakes look at these when they are called, so a test sets one before
  // the click and later completes it to let the operation go on.
  std::optional<kv::Completer<void>> holdCapture;
  std::optional<kv::Completer<void>> holdStop;
};

TEST_F(CaptureButtonsTest, SnapshotButtonWorksOnlyWhileTheCameraStreams) {
  auto view = show<kv::CaptureButton>();
  auto* button = view->button();
  ASSERT_TRUE(kvtest::waitUntil([&] { return scope.container().read(kv::imageCaptureProvider)->state().hasData(); }));
  EXPECT_FALSE(button->isClickable());
  EXPECT_EQ(button->config().svgName, "camera_capture");

  setStreaming(true);
  EXPECT_TRUE(button->isClickable());
  holdCapture.emplace();
  QTest::mouseClick(button, Qt::LeftButton);
  // Checked right after the click and without waitUntil: the icon and the lock must change as part
  // of the click, or a quick second click could start another capture.
  EXPECT_EQ(button->config().svgName, "hourglass");
  EXPECT_FALSE(button->isClickable());

  holdCapture->complete();
  auto notifier = scope.container().read(kv::imageCaptureProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !notifier->state().value().isCapturing; }));
  EXPECT_EQ(button->config().svgName, "camera_capture");
  EXPECT_TRUE(button->isClickable());
  // The file name carries the time of the manual clock, which this test does not advance, so the
  // whole path can be compared. It lies in the media folder although the fake wrote image.jpg into
  // downloads, which shows that the capture was carried over.
  EXPECT_EQ(notifier->state().value().lastCapturedImagePath,
            temp.filePath("media/capture_20250314_093005_042.jpg").toStdString());

  setStreaming(false);
  EXPECT_FALSE(button->isClickable());
}

TEST_F(CaptureButtonsTest, RecordButtonStartsShowsTheTimeAndStops) {
  auto view = show<kv::RecordingButton>();
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  auto* toggle = view->toggle();
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_FALSE(view->hourglass()->isVisible());
  // Without a stream the toggle stays visible but refuses to be switched, so the two properties
  // are checked apart.
  EXPECT_TRUE(toggle->isToggleDisabled());
  EXPECT_FALSE(view->timer()->isVisible());

  setStreaming(true);
  EXPECT_FALSE(toggle->isToggleDisabled());
  QTest::mouseClick(toggle, Qt::LeftButton);
  // hasData comes first in the condition so that value is not read from a state without data.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return notifier->state().hasData() && notifier->state().value().isRecording(); }));
  EXPECT_TRUE(toggle->isSelected());
  EXPECT_EQ(toggle->currentSvg(), "recording");
  EXPECT_TRUE(view->timer()->isVisible());
  EXPECT_EQ(view->timer()->text(), "REC 00:00:00");
  // Advancing the clock does not by itself change the label; the tick makes the notifier read the
  // time again. 65 seconds are one minute and five seconds, hence 00:01:05.
  clock.advance(seconds(65));
  notifier->onClockTick();
  EXPECT_EQ(view->timer()->text(), "REC 00:01:05");

  // Set after the recording has begun, so that it can hold delays of the stop but none of the
  // start.
  holdStop.emplace();
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(view->hourglass()->isVisible());
  EXPECT_FALSE(toggle->isVisible());
  holdStop->complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  EXPECT_FALSE(notifier->state().value().isRecording());
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_FALSE(toggle->isSelected());
  EXPECT_EQ(toggle->currentSvg(), "record-icon");
  EXPECT_FALSE(view->timer()->isVisible());
}

TEST_F(CaptureButtonsTest, RecordButtonShowsTheRecordingStartingAtTheClick) {
  // Keeps the fake recorder from answering the start, so the state between the click and the
  // answer lasts until the test ends it.
  repository->holdStart.emplace();
  auto view = show<kv::RecordingButton>();
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  setStreaming(true);
  auto* toggle = view->toggle();
  // The log already holds the calls made while the notifier loaded. Counting from here makes the
  // later checks independent of how many those were.
  const size_t callsBefore = repository->log->size();
  QTest::mouseClick(toggle, Qt::LeftButton);
  // Before the recorder has answered: the recording icon and the time at once; a second click
  // while it starts does nothing.
  auto expectStarting = [&] {
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(view->hourglass()->isVisible());
    EXPECT_TRUE(toggle->isSelected());
    EXPECT_EQ(toggle->currentSvg(), "recording");
    EXPECT_TRUE(toggle->isToggleDisabled());
    EXPECT_TRUE(view->timer()->isVisible());
    EXPECT_EQ(view->timer()->text(), "REC 00:00:00");
  };
  expectStarting();
  // isRecording, then the start that the recorder holds.
  ASSERT_TRUE(kvtest::waitUntil([&] { return repository->log->size() == callsBefore + 2; }));
  QTest::mouseClick(toggle, Qt::LeftButton);
  // Nothing should happen here, so there is no condition to wait for. The event loop runs for a
  // moment to give a second start, if one had been accepted, time to reach the log.
  kvtest::pump(20);
  expectStarting();
  EXPECT_EQ(repository->log->size(), callsBefore + 2);

  // The time counts from the click.
  clock.advance(seconds(3));
  // The clock moved on by three seconds while the start was still held. The label must then read
  // 00:00:03; a count from the recorder's answer would give 00:00:00.
  repository->holdStart->complete();
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return notifier->state().hasData() && notifier->state().value().isRecording(); }));
  notifier->onClockTick();
  EXPECT_TRUE(toggle->isSelected());
  EXPECT_FALSE(toggle->isToggleDisabled());
  EXPECT_EQ(view->timer()->text(), "REC 00:00:03");
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return notifier->state().hasData() && !notifier->state().value().isRecording(); }));
  EXPECT_FALSE(toggle->isSelected());
  EXPECT_FALSE(view->timer()->isVisible());
}

TEST_F(CaptureButtonsTest, RefusedStartLeavesTheToggleUnselected) {
  // The click selects the toggle before the recorder has answered, so a refusal has to take that
  // selection back.
  repository->startFailure = kv::ServerFailure("Failed to start video recording: invalidArguments");
  auto view = show<kv::RecordingButton>();
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  setStreaming(true);
  QTest::mouseClick(view->toggle(), Qt::LeftButton);
  // Waits for the error and not for isRecording to be false, because that is already so before the
  // click and would prove nothing.
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().value().lastError.has_value(); }));
  EXPECT_FALSE(view->toggle()->isSelected());
  EXPECT_FALSE(view->timer()->isVisible());
}

// The main preview on the Tools tab over the same holders: its page shows the outcomes.
class PreviewOutcomesTest : public CaptureButtonsTest {
 protected:
  void SetUp() override {
    // Runs first because it installs the camera source and the two capture providers that the
    // buttons inside the preview depend on.
    CaptureButtonsTest::SetUp();
    auto& c = scope.container();
    // These overrides stand before the preview is built, since its widgets can read a provider in
    // their constructors and would otherwise get the real one.
    c.overrideProvider(kv::previewCameraProvider, [this](kv::Ref&) {
      auto notifier = std::make_shared<kv::PreviewCameraNotifier>();
      notifier->set(kv::PreviewCameraValue::data(camera));
      return notifier;
    });
    // The notifier gets a plain pointer to the fixture's manager, so it must be disposed while the
    // manager still exists; TearDown sees to that.
    c.overrideProvider(kv::cameraStreamProvider, [this](kv::Ref& ref) {
      return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), &manager);
    });
    c.overrideProvider(kv::gridProvider,
                       [](kv::Ref&) { return std::make_shared<kv::GridNotifier>(kv::PreferenceStoreOpener{}); });
    // Fixes the tab to tools, the one whose page carries the capture and record buttons.
    c.overrideProvider(kv::currentTabProvider, [](kv::Ref&) { return kv::TabType::tools; });
    page.resize(1004, 560);
    preview = new kv::CameraPreviewSection(&page, &textures);
    preview->setGeometry(0, 0, 1004, 460);
    // Attached before the first click so that no bar is missed.
    snacks = std::make_unique<kvtest::SnackRecorder>(preview);
    page.show();
  }
  // The order matters: the widgets go first because they use the notifiers, then the container
  // lets go of the notifiers while the manager they point to is still alive, and the base class
  // removes the camera source last. Deleting the preview also takes it out of page, so page does
  // not delete it a second time.
  void TearDown() override {
    delete preview;
    scope.container().disposeAll();
    CaptureButtonsTest::TearDown();
  }
  void clickRecord() { QTest::mouseClick(preview->findChild<kv::RecordingButton*>()->toggle(), Qt::LeftButton); }
  // Waits for at least count bars and then asks for exactly count. A surplus bar thus ends the
  // wait and fails the comparison instead of running into the timeout. Bars add up over a test
  // unless it clears the list.
  bool barsShown(size_t count) {
    return kvtest::waitUntil([&] { return snacks->snacks.size() >= count; }) && snacks->snacks.size() == count;
  }

  kv::CameraStreamManager manager;
  kv::TextureManager textures;
  QWidget page;
  kv::CameraPreviewSection* preview = nullptr;
  std::unique_ptr<kvtest::SnackRecorder> snacks;
};

TEST_F(PreviewOutcomesTest, EachRecordingOutcomeShowsOneBarEachTimeItHappens) {
  using kvtest::green;
  using kvtest::red;
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  ASSERT_NE(preview->findChild<kv::RecordingButton*>(), nullptr);
  setStreaming(true);
  auto recording = [&] { return notifier->state().hasData() && notifier->state().value().isRecording(); };
  auto stopped = [&] { return notifier->state().hasData() && !notifier->state().value().isRecording(); };

  // A saved video, then a stop that fails: its failure alone, not the earlier video again.
  clickRecord();
  ASSERT_TRUE(kvtest::waitUntil(recording));
  clickRecord();
  ASSERT_TRUE(kvtest::waitUntil(stopped));
  // value_or keeps a missing path from throwing; the "?" then shows up as a plain mismatch in the
  // bar's text.
  const std::string saved = "Video saved: " + notifier->state().value().lastRecordedVideoPath.value_or("?");
  ASSERT_TRUE(barsShown(1));
  clickRecord();
  ASSERT_TRUE(kvtest::waitUntil(recording));
  // Set once the recording is running, so the next click is a stop and meets the failure.
  repository->stopFailure = kv::ServerFailure("Failed to stop video recording: generalError");
  clickRecord();
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData() && notifier->state().value().lastError; }));
  // The result is not used: if the second bar fails to come, the comparison below reports what was
  // shown instead.
  kvtest::waitUntil([&] { return snacks->snacks.size() >= 2; });
  kvtest::pump(20);  // and no other
  EXPECT_EQ(snacks->snacks, (std::vector<kvtest::Snack>{
                                green(saved), red("Recording failed: Failed to stop video recording: generalError")}));

  // The second try stops it; then two refused starts with the same text make two bars.
  repository->stopFailure.reset();
  // The failed stop left the recording running, so this click is a stop again and brings the third
  // bar, for the saved video.
  clickRecord();
  ASSERT_TRUE(kvtest::waitUntil(stopped));
  ASSERT_TRUE(barsShown(3));
  snacks->snacks.clear();
  repository->startFailure = kv::ServerFailure("Failed to start video recording: invalidArguments");
  clickRecord();
  ASSERT_TRUE(barsShown(1));
  // The second refusal has the same text as the first. A page that showed a bar only when the
  // error text changed would stay at one bar.
  clickRecord();
  ASSERT_TRUE(barsShown(2));
  EXPECT_EQ(snacks->snacks[0], red("Recording failed: Failed to start video recording: invalidArguments"));
  EXPECT_EQ(snacks->snacks[1], snacks->snacks[0]);
}

TEST_F(PreviewOutcomesTest, AVideoThatLacksFramesSaysHowManyAfterItIsSaved) {
  using kvtest::green;
  using kvtest::red;
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  setStreaming(true);
  // 231 frames in all and 120 dropped, as the sentence expected below has them.
  repository->stoppedFrames = kv::RecordingFrameCounts{231, 120};
  clickRecord();
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return notifier->state().hasData() && notifier->state().value().isRecording(); }));
  // Read while the recording runs, so the bar shown after the stop is compared with the path
  // announced at the start.
  const std::string path = notifier->state().value().recording.outputPath().value_or("?");
  clickRecord();
  ASSERT_TRUE(barsShown(2));
  EXPECT_EQ(snacks->snacks,
            (std::vector<kvtest::Snack>{green("Video saved: " + path),
                                        red("120 of 231 frames were dropped: the encoder could not keep up")}));
}

TEST_F(PreviewOutcomesTest, TheRecordButtonStaysWhereItWasWhileTheTimeShows) {
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  setStreaming(true);
  auto* record = preview->findChild<kv::RecordingButton*>();
  auto* capture = preview->findChild<kv::CaptureButton*>();
  ASSERT_TRUE(record && capture);
  // The buttons sit in different parents, so their positions can be compared only after mapping
  // them to the page.
  auto left = [&](QWidget* widget) { return widget->mapTo(&page, QPoint(0, 0)).x(); };
  const int restingX = left(record->toggle());
  // At rest the two buttons stand in the middle of the control row.
  const int middle = (left(capture) + left(record->toggle()) + record->toggle()->width()) / 2;
  // The row is the third parent above the toggle. A container added or removed in between changes
  // which widget this finds.
  const QWidget* row = record->toggle()->parentWidget()->parentWidget()->parentWidget();
  EXPECT_NEAR(middle, left(const_cast<QWidget*>(row)) + row->width() / 2, 2);

  clickRecord();
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return notifier->state().hasData() && notifier->state().value().isRecording(); }));
  // Showing the timer only posts a layout request. Delivering it now makes the positions below
  // those of the new layout; without it the old ones would still be there and the check would pass
  // for nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ASSERT_TRUE(record->timer()->isVisible());
  EXPECT_EQ(record->timer()->text(), "REC 00:00:00");
  EXPECT_EQ(left(record->toggle()), restingX);
  // The timer must get at least the width it asks for, so the button's place is not kept by
  // squeezing the text.
  EXPECT_GE(record->timer()->width(), record->timer()->sizeHint().width());
}

TEST_F(PreviewOutcomesTest, ARecordingTheRecorderEndsShowsItsCauseAndTheVideoSavedUpToThen) {
  using kvtest::green;
  using kvtest::red;
  auto notifier = scope.container().read(kv::videoRecordingProvider);
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier->state().hasData(); }));
  setStreaming(true);
  auto* record = preview->findChild<kv::RecordingButton*>();
  ASSERT_NE(record, nullptr);
  clickRecord();
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return notifier->state().hasData() && notifier->state().value().isRecording(); }));
  ASSERT_TRUE(record->toggle()->isSelected());
  ASSERT_TRUE(record->timer()->isVisible());
  const std::string path = notifier->state().value().recording.outputPath().value_or("?");

  // No click ends this recording: the fake reports the end itself, with the cause and the path of
  // what was written so far. The cause must come first and the saved video second, and the button
  // must return to rest as after a normal stop.
  kv::RecorderFailure ended;
  ended.message = "Cannot write " + path + ": No space left on device";
  ended.savedVideoPath = path;
  repository->endByItself(ended);
  ASSERT_TRUE(barsShown(2));
  EXPECT_EQ(snacks->snacks,
            (std::vector<kvtest::Snack>{red("Recording failed: " + ended.message), green("Video saved: " + path)}));
  EXPECT_FALSE(record->toggle()->isSelected());
  EXPECT_EQ(record->toggle()->currentSvg(), "record-icon");
  EXPECT_FALSE(record->timer()->isVisible());
  EXPECT_FALSE(record->toggle()->isToggleDisabled()) << "a new recording can start";
}

}  // namespace
