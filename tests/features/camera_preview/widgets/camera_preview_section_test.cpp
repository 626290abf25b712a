// The main preview against the simulated SDK, the real stream manager and the texture plugin.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/preferences/preference_store.h"
#include "core/widgets/software_rendered_camera.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/data/services/camera_streaming_service_impl.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/camera_preview/widgets/preview_test_support.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "features/preview_overlay/presentation/widgets/grid_overlay.h"
#include "features/preview_overlay/presentation/widgets/grid_toggle_button.h"
#include "features/preview_overlay/presentation/widgets/grid_type_selector.h"
#include "kvsim_control.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/sim_control.h"

namespace {

using kv::CameraPreviewSection;
using kv::OverlayButtonKind;
using kvtest::green;
using kvtest::red;
using kvtest::SimControl;

// The one path for which the fixture hands out a camera handle; it must stay equal to the path in
// kCameraSet.
constexpr const char* kPath = "/dev/video0";

// The first format matches the default of testCamera(), 640 x 480 at 30; the second is the one
// that the format change test switches to.
const char* kCameraSet = R"({"cameras": [
  {"name": "Kovira USB", "path": "/dev/video0", "interface": "USB", "maker": true,
   "formats": [{"format": 1, "width": 640, "height": 480, "framerate": 30},
               {"format": 1, "width": 320, "height": 240, "framerate": 30}]}
]})";

// Without a camera there is no button, whatever the other flags say. With a stream, the overlay
// flag alone decides about stop, even while processing. Without a stream, play is offered unless a
// start or stop is being processed.
TEST(OverlayButtonKindTest, ThreeStatesFromCameraStreamBusyAndPointer) {
  struct Row {
    bool camera, streaming, processing, overlay;
    OverlayButtonKind kind;
  };
  const Row rows[] = {
      {false, false, false, false, OverlayButtonKind::none}, {false, true, false, true, OverlayButtonKind::none},
      {true, false, false, false, OverlayButtonKind::play},  {true, false, false, true, OverlayButtonKind::play},
      {true, false, true, false, OverlayButtonKind::none},   {true, true, false, true, OverlayButtonKind::stop},
      {true, true, false, false, OverlayButtonKind::none},   {true, true, true, true, OverlayButtonKind::stop},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(kv::overlayButtonKind(r.camera, r.streaming, r.processing, r.overlay), r.kind)
        << r.camera << r.streaming << r.processing << r.overlay;
  }
}

// Paints the overlay on black and reads one pixel.
bool litAt(kv::GridType type, QSize size, QPoint at) {
  QWidget back;
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::black);
  back.setPalette(palette);
  back.setAutoFillBackground(true);
  back.resize(size);
  // Declared after its parent, so it is destroyed first and leaves the parent's child list. In the
  // other order the parent would delete an object that lives on the stack.
  kv::GridOverlay overlay(&back);
  overlay.setGridType(type);
  overlay.resize(size);
  QImage image = back.grab().toImage();
  // Lightness runs from 0 to 255, so 100 separates a line, even a partly transparent one, from the
  // black behind it.
  return image.pixelColor(at).lightness() > 100;
}

TEST(GridOverlayPaintTest, LinesWhereTheGridPutsThem) {
  // The centre would be lit by crosshairs, so a dark centre shows that nothing is drawn.
  EXPECT_FALSE(litAt(kv::GridType::off, {160, 90}, {80, 45}));
  EXPECT_TRUE(litAt(kv::GridType::crosshairs, {160, 90}, {80, 20}));
  // The vertical thirds of 150 lie at 50 and 100. The point's y of 70 keeps clear of the
  // horizontal thirds at 30 and 60, so only the vertical line can light it.
  EXPECT_TRUE(litAt(kv::GridType::ruleOfThirds, {150, 90}, {50, 70}));
  EXPECT_FALSE(litAt(kv::GridType::ruleOfThirds, {150, 90}, {75, 45}));
  // The square on a landscape and on a portrait picture: its left edge, and its top edge.
  EXPECT_TRUE(litAt(kv::GridType::square, {160, 90}, {35, 45}));
  // The square's side is the shorter edge, 90, and it is centred: (160 - 90) / 2 = 35 is its left
  // edge, and 10 lies outside it. The portrait rows are the same sum for the top edge.
  EXPECT_FALSE(litAt(kv::GridType::square, {160, 90}, {10, 45}));
  EXPECT_TRUE(litAt(kv::GridType::square, {90, 160}, {45, 35}));
  EXPECT_FALSE(litAt(kv::GridType::square, {90, 160}, {45, 10}));
}

// One-shot timers that the test fires itself.
struct FakeTimers {
  // The flag is shared so that the copy kept in the list and the handle given to the section see
  // the same value.
  struct Timer {
    int ms = 0;
    std::function<void()> fire;
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  };
  // Stands in for the section's real timer. The function captures this object's address, so the
  // object must stay in place while the section can still schedule.
  CameraPreviewSection::OneShotScheduler scheduler() {
    return [this](int ms, std::function<void()> fire) {
      Timer timer{ms, std::move(fire)};
      timers.push_back(timer);
      auto cancelled = timer.cancelled;
      // A shared_ptr made from a null pointer and a deleter still runs the deleter when its last
      // copy goes. Dropping the handle therefore marks the timer as cancelled, which is how the
      // tests see a restart or a stop.
      return std::shared_ptr<void>(nullptr, [cancelled](void*) { *cancelled = true; });
    };
  }
  // Runs the newest timer at once, without waiting for its time. It returns false if there is none
  // or if its handle was dropped, so a test that asserts the result also proves that the timer was
  // still live.
  bool fireLast() {
    if (timers.empty() || *timers.back().cancelled) return false;
    timers.back().fire();
    return true;
  }
  // Timers stay here after they fire or are cancelled, so the size counts how often one was
  // scheduled.
  std::vector<Timer> timers;
};

// Runs the real section, stream manager and texture manager on a simulated device. Tests act
// through clicks, pointer moves or the providers in scope, and check the result in the manager,
// the texture references, the recorded messages and the action log.
class CameraPreviewTest : public ::testing::Test {
 protected:
  // The order matters: the simulator needs its camera set before a device is opened, the manager
  // needs the open handle, and the provider overrides must be in place before the section is built
  // and reads them.
  void SetUp() override {
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
    sim().reset(kCameraSet);
    auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(0));
    ASSERT_TRUE(handle.isSuccess() && handle.data()->isValid());
    ASSERT_TRUE(kvtest::run(kv::KoviraSDKService::openCamera(*handle.data())).isSuccess());
    // Copied out because the manager keeps the function below long after the local result is gone.
    kv::KyCameraHandle cameraHandle = *handle.data();
    kv::CameraStreamEnvironment environment;
    environment.cameraHandle = [cameraHandle](const std::string& path) -> std::optional<kv::KyCameraHandle> {
      // A camera with another path can be selected but gets no handle, so it cannot stream.
      if (path != kPath) return std::nullopt;
      return cameraHandle;
    };
    // The manager takes its texture ids from the same TextureManager as the section, so that the
    // frames arrive at the texture that the section shows.
    environment.uniqueId = [this](const std::string& path) { return textures.getUniqueIdForDevicePath(path); };
    manager = std::make_unique<kv::CameraStreamManager>(std::move(environment));
    // The notifier works on the fixture's manager by plain pointer. This lets the tests ask the
    // manager directly what the section started, and it is why the providers are disposed before
    // the manager in TearDown().
    scope.root.container().overrideProvider(kv::cameraStreamProvider, [this](kv::Ref& ref) {
      return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), manager.get());
    });
    ASSERT_TRUE(prefsDir.isValid());
    // The store is kept by the fixture as well, so a test can read what the grid saved without
    // going through the notifier.
    gridStore = std::make_shared<kv::PreferenceStore>(prefsDir.filePath("prefs.json"));
    scope.root.container().overrideProvider(kv::gridProvider, [this](kv::Ref&) {
      return std::make_shared<kv::GridNotifier>([this] { return gridStore; });
    });
    window.resize(1004, 560);
    section = new CameraPreviewSection(&window, &textures);
    section->setGeometry(0, 0, 1004, 460);
    // Set before any pointer event, so no overlay timer of a test runs on real time.
    section->setOverlayScheduler(timers.scheduler());
    snacks = std::make_unique<kvtest::SnackRecorder>(section);
    // isVisible() is true only when all the parents are shown too, so the visibility checks need
    // the window on screen.
    window.show();
  }
  // Takes things down from the user of the streams to their source: the section first, then the
  // streams, the providers, the manager and last the simulator.
  void TearDown() override {
    // The window is the parent but is destroyed later, as a member. Deleting the section here also
    // removes it from the window's children, so it is not deleted twice.
    delete section;
    kvtest::run(manager->stopAll());
    // The holders registered with the manager go before it.
    scope.root.container().disposeAll();
    manager.reset();
    // The simulator is one instance for all tests, so a fault left set would reach the next one.
    sim().clearFaults();
    sim().reset();
  }
  static SimControl& sim() { return SimControl::instance(); }

  void selectCamera(const kv::CameraEntity& camera) { scope.camera->set(kv::PreviewCameraValue::data(camera)); }
  OverlayButtonKind button() const { return section->overlayButton()->kind(); }
  // Differs from button(): the kind is the decision, this is whether the widget is really on
  // screen.
  bool buttonShown() const { return section->overlayButton()->isVisible(); }
  void clickButton() { QTest::mouseClick(section->overlayButton(), Qt::LeftButton); }
  // Asks the manager and not the section, so a wrong idea in the section about its own stream
  // would show.
  bool streaming() { return manager->isStreaming(kPath); }

  // Starts through the play button and waits until the start has finished.
  void startByClick() {
    // Needs a selected camera without a stream. A failed assertion here leaves only this helper,
    // not the calling test, so tests that depend on a running stream check streaming() again.
    ASSERT_EQ(button(), OverlayButtonKind::play);
    clickButton();
    // A failed start ends the processing as well, so coming back from here does not mean that the
    // stream runs.
    ASSERT_TRUE(kvtest::waitUntil([&] { return !section->isProcessing(); }, 10000));
  }

  // The fixture is built anew for each test and the directory with it, so no grid setting is
  // carried from one test to the next.
  QTemporaryDir prefsDir;
  std::shared_ptr<kv::PreferenceStore> gridStore;
  kvtest::PreviewScope scope;
  kvtest::LogCapture log;
  kv::TextureManager textures;
  std::unique_ptr<kv::CameraStreamManager> manager;
  FakeTimers timers;
  QWidget window;
  // Made with the window as parent, but deleted by TearDown() while the manager and the textures
  // still exist.
  CameraPreviewSection* section = nullptr;
  // Created after the section because it attaches to the section's snack bar host; held by pointer
  // so that the address captured in its connection stays valid.
  std::unique_ptr<kvtest::SnackRecorder> snacks;
};

TEST_F(CameraPreviewTest, AreaOfThePanelAndNoButtonWithoutACamera) {
  // The section of 1004 x 460 leaves 1000 x 400, so the area is 711.1 x 400, shown as 711. A 4:3
  // picture 400 high is 533 wide, which leaves (711 - 533) / 2 = 89 at its left, the x checked at
  // the end.
  EXPECT_EQ(section->cameraArea()->size(), QSize(711, 400));
  const QImage area = section->cameraArea()->grab().toImage();
  EXPECT_EQ(area.pixelColor(3, 3), QColor(Qt::black));
  EXPECT_EQ(area.pixelColor(area.width() - 4, area.height() - 4), QColor(Qt::black));
  EXPECT_EQ(button(), OverlayButtonKind::none);
  EXPECT_FALSE(buttonShown());
  selectCamera(kvtest::testCamera(kPath));
  EXPECT_EQ(button(), OverlayButtonKind::play);
  EXPECT_TRUE(buttonShown());
  EXPECT_EQ(section->overlayButton()->toolTip(), "Start Streaming");
  // 4:3 picture centred in the 16:9 area.
  EXPECT_EQ(section->textureWidget()->pictureRect(), QRect(89, 0, 533, 400));
}

// Each row fails a different check: no camera, a closed one, no format index, and an index of 3 in
// a list with one format. startStreaming() is called directly because without a camera there is no
// button to click.
TEST_F(CameraPreviewTest, StartGuardsShowTheirTextAndStartNothing) {
  struct Row {
    std::optional<kv::CameraEntity> camera;
    const char* text;
  };
  const Row rows[] = {
      {std::nullopt, "No camera selected"},
      {kvtest::testCamera(kPath, false), "Camera is not open"},
      {kvtest::testCamera(kPath, true, std::nullopt), "No format selected"},
      {kvtest::testCamera(kPath, true, 3), "No format selected"},
  };
  for (const Row& row : rows) {
    snacks->snacks.clear();
    scope.camera->set(kv::PreviewCameraValue::data(row.camera));
    kvtest::run(section->startStreaming());
    // The result is not checked here; if no message comes, the comparison below fails and prints
    // what was recorded.
    kvtest::waitUntil([&] { return !snacks->snacks.empty(); });
    kvtest::pump(5);  // and no other
    EXPECT_EQ(snacks->snacks, std::vector<kvtest::Snack>{red(row.text)});
    EXPECT_FALSE(section->isProcessing());
    EXPECT_FALSE(streaming());
    EXPECT_TRUE(section->heldTextures().empty());
  }
  // Looked at once for all rows: a refused start must not reach the property steps either.
  EXPECT_TRUE(scope.actionLog->calls.empty());
}

TEST_F(CameraPreviewTest, StreamShowsTheMovingPictureAndItsFrameRateUntilStopped) {
  selectCamera(kvtest::testCamera(kPath));
  EXPECT_EQ(section->fpsDisplay()->text(), "");
  startByClick();
  ASSERT_TRUE(kvtest::waitUntil([&] { return snacks->has(green("Streaming started")); }));
  EXPECT_EQ(snacks->snacks, std::vector<kvtest::Snack>{green("Streaming started")});
  EXPECT_TRUE(streaming());
  EXPECT_EQ(textures.refCount(kPath), 1);
  // The exact order counts: properties are applied again, then read back under the section's name,
  // and only then is the format change flag reset. The first step happens because formatChanged is
  // false in the log.
  EXPECT_EQ(scope.actionLog->calls,
            (std::vector<std::string>{"reapply /dev/video0", "refresh /dev/video0 CameraPreviewSection",
                                      "reset /dev/video0"}));
  EXPECT_TRUE(log.contains("Format unchanged, re-applying properties before refresh"));
  // No button over a streaming picture until the pointer moves.
  EXPECT_EQ(button(), OverlayButtonKind::none);

  kv::TextureView* view = section->textureWidget()->textureView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->textureId(), *textures.textureIdFor(kPath));
  // Waits for painted frames, not for time, so a slow machine only takes longer.
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->paintedSequence() > 2; }));
  const QImage first = view->grab().toImage();
  const uint64_t seen = view->paintedSequence();
  // At least three more frames must be painted between the two grabs, so that the simulated
  // picture has moved and the images can differ.
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->paintedSequence() > seen + 2; }));
  const QImage second = view->grab().toImage();
  EXPECT_NE(first, second);

  // "FPS: 29.9": one decimal, at most the format's 30 (a loaded machine may deliver far fewer, and
  // the running average starts from the first interval).
  const QRegularExpression fpsText("^FPS: (\\d+\\.\\d)$");
  // The bound of 32 leaves some room above the nominal 30 for uneven frame intervals; the lower
  // bound only asks for a rate above zero.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const auto match = fpsText.match(section->fpsDisplay()->text());
        return match.hasMatch() && match.captured(1).toDouble() > 0.0 && match.captured(1).toDouble() <= 32.0;
      },
      10000))
      << section->fpsDisplay()->text().toStdString();

  // The stop button shows while the pointer moves over the picture.
  QTest::mouseMove(section->cameraArea(), QPoint(300, 200));
  // The second point differs from the first because a move to the same place is ignored: if the
  // first event only counts as entering, this one is still a movement.
  QTest::mouseMove(section->cameraArea(), QPoint(310, 200));
  ASSERT_EQ(button(), OverlayButtonKind::stop);
  EXPECT_EQ(section->overlayButton()->toolTip(), "Stop Streaming");
  clickButton();
  ASSERT_TRUE(kvtest::waitUntil([&] { return snacks->has(green("Streaming stopped")); }));
  EXPECT_FALSE(streaming());
  EXPECT_EQ(textures.refCount(kPath), 0);
  EXPECT_TRUE(section->heldTextures().empty());
  EXPECT_EQ(button(), OverlayButtonKind::play);
  // The rate text is cleared some time after the stop, so it is waited for; the polling must have
  // ended by then too.
  ASSERT_TRUE(kvtest::waitUntil([&] { return section->fpsDisplay()->text().isEmpty(); }, 5000));
  EXPECT_FALSE(section->fpsDisplay()->isPolling());
}

TEST_F(CameraPreviewTest, StopButtonHidesThreeSecondsAfterTheLastMovement) {
  selectCamera(kvtest::testCamera(kPath));
  // Not streaming: the pointer changes nothing, only play is offered.
  section->onMouseEnter(QPointF(10, 10));
  section->onMouseMove(QPointF(20, 10));
  EXPECT_EQ(button(), OverlayButtonKind::play);
  // No timer is scheduled without a stream, as there is no stop button to hide.
  EXPECT_TRUE(timers.timers.empty());

  startByClick();
  ASSERT_TRUE(streaming());
  section->onMouseEnter(QPointF(10, 10));
  EXPECT_EQ(button(), OverlayButtonKind::stop);
  // Exactly one, so neither the click on play nor the start itself has scheduled a timer.
  ASSERT_EQ(timers.timers.size(), 1u);
  EXPECT_EQ(timers.timers[0].ms, 3000);

  section->onMouseMove(QPointF(10, 10));  // same place: nothing restarts
  EXPECT_EQ(timers.timers.size(), 1u);
  section->onMouseMove(QPointF(50, 60));
  ASSERT_EQ(timers.timers.size(), 2u);
  // Scheduling the second timer has dropped the first handle. Without that, the older timer would
  // hide the button less than three seconds after the last movement.
  EXPECT_TRUE(*timers.timers[0].cancelled);
  ASSERT_TRUE(timers.fireLast());
  EXPECT_FALSE(section->showOverlay());
  EXPECT_EQ(button(), OverlayButtonKind::none);

  section->onMouseMove(QPointF(70, 60));
  EXPECT_EQ(button(), OverlayButtonKind::stop);
  // Leaving the area hides the button at once and drops the timer, so no late timer acts on a
  // pointer that has gone.
  section->onMouseExit();
  EXPECT_EQ(button(), OverlayButtonKind::none);
  EXPECT_TRUE(*timers.timers.back().cancelled);
  EXPECT_FALSE(section->isOverlayTimerRunning());
}

// Moves as a person makes them: through the window onto the picture, which lies over the area.
TEST_F(CameraPreviewTest, PointerMovesOverThePictureBringTheStopButtonBack) {
  selectCamera(kvtest::testCamera(kPath));
  startByClick();
  ASSERT_TRUE(streaming());
  // The moves below go to the native window, which has to be exposed before they can be delivered
  // reliably.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QWidget* picture = section->textureWidget();
  // Sent to the window and not to a widget, so that Qt itself finds the receiver. An event sent
  // straight to the area would pass even if the picture on top kept the moves from it.
  auto moveTo = [&](QPoint inPicture) { QTest::mouseMove(window.windowHandle(), picture->mapTo(&window, inPicture)); };
  // The click on play may have caused pointer events of its own, so timers are counted from here.
  const size_t before = timers.timers.size();
  moveTo({200, 150});
  ASSERT_EQ(button(), OverlayButtonKind::stop);
  ASSERT_TRUE(timers.fireLast());  // 3 s without a move
  EXPECT_EQ(button(), OverlayButtonKind::none);

  moveTo({220, 160});
  EXPECT_EQ(button(), OverlayButtonKind::stop);
  moveTo({240, 170});
  // Three moves schedule at least three timers; more are allowed, since entering and moving may
  // each schedule one.
  ASSERT_GE(timers.timers.size(), before + 3);
  EXPECT_EQ(timers.timers.back().ms, 3000);
  EXPECT_TRUE(*timers.timers[timers.timers.size() - 2].cancelled);
  ASSERT_TRUE(timers.fireLast());
  EXPECT_EQ(button(), OverlayButtonKind::none);
}

// A format change pauses and resumes the stream through the streaming service, the flag that the
// views watch staying true: the frame rate comes back with the new stream, and no play button
// is offered over it.
TEST_F(CameraPreviewTest, FrameRateComesBackAfterAFormatChangeWhileStreaming) {
  kv::CameraEntity camera = kvtest::testCamera(kPath);
  auto formats = camera.formatList();
  formats.push_back(kv::CameraFormatEntity(1, 320, 240, 30, kv::KyImageFormat::yuy2));
  camera = camera.copyWith({.formatList = formats});
  // Index 1 is the 320 x 240 format added above; the device path stays the same, so this is the
  // same camera with another format.
  const kv::CameraEntity changed = camera.copyWith({.selectedFormatIndex = 1});
  selectCamera(camera);
  startByClick();
  // The old stream must have a rate first, otherwise the check after the change could not tell a
  // return from a first appearance.
  ASSERT_TRUE(kvtest::waitUntil([&] { return section->fpsDisplay()->currentFps() > 0; }, 10000));

  kv::CameraStreamingServiceImpl service(manager.get());
  // Replaces the service's waiting times with a task that ends at once, so the test does not sleep
  // through them.
  service.setDelayForTesting([](int) -> QCoro::Task<> { co_return; });
  // The first callback only reports success; the second selects the changed camera while the
  // stream is paused and returns it for the resume. The references captured here stay valid
  // because run() finishes the coroutine within this statement.
  auto result = kvtest::run(service.pauseAndResumeStreaming(
      camera, []() -> QCoro::Task<kv::Result<kv::Unit>> { co_return kv::success(); },
      [&]() -> QCoro::Task<kv::CameraEntity> {
        selectCamera(changed);
        co_return changed;
      },
      {}, {}));
  ASSERT_TRUE(result.isRight());
  ASSERT_TRUE(streaming());
  EXPECT_TRUE(kvtest::waitUntil([&] { return section->fpsDisplay()->text().startsWith("FPS: "); }, 10000));
  EXPECT_TRUE(section->fpsDisplay()->isPolling());
  EXPECT_EQ(button(), OverlayButtonKind::none);
}

TEST_F(CameraPreviewTest, FailedStreamStartShowsOnlyItsErrorAndGivesTheTextureBack) {
  selectCamera(kvtest::testCamera(kPath));
  // The result -5 does not appear in the message: the user sees the text that belongs to stream
  // code -1. The fault hits this start only, since the second start below works without
  // clearFaults().
  sim().failOperation("startStreaming", -5, 1);
  startByClick();
  // The message and the return of the play button are separate effects of the failure, so both are
  // waited for.
  kvtest::waitUntil([&] { return !snacks->snacks.empty() && button() == OverlayButtonKind::play; });
  kvtest::pump(20);  // and no other message
  EXPECT_EQ(snacks->snacks, std::vector<kvtest::Snack>{red("Camera timeout - please try again")});
  EXPECT_FALSE(streaming());
  // Even the re-applying of properties is absent, so that step too is reached only after the
  // stream has started.
  EXPECT_TRUE(scope.actionLog->calls.empty());  // no property refresh
  EXPECT_EQ(textures.refCount(kPath), 0);
  EXPECT_TRUE(section->heldTextures().empty());
  EXPECT_EQ(button(), OverlayButtonKind::play);
  EXPECT_TRUE(buttonShown());

  // The next start works and holds exactly one reference.
  snacks->snacks.clear();
  startByClick();
  ASSERT_TRUE(kvtest::waitUntil([&] { return snacks->has(green("Streaming started")); }));
  EXPECT_EQ(textures.refCount(kPath), 1);
}

TEST_F(CameraPreviewTest, StreamErrorDuringTheStartCountsAsAFailedStart) {
  // The property refresh of the start lasts until the stream has reported its error.
  auto streams = scope.root.container().read(kv::cameraStreamProvider);
  // Hides the fixture's log capture of the same name; inside this test log is the list of calls.
  auto log = scope.actionLog;
  scope.actions->refreshPropertiesAfterStreaming = [streams, log](kv::ProviderContainer&, kv::CameraEntity camera,
                                                                  std::string) -> QCoro::Task<> {
    log->calls.push_back("refresh");
    // Holds the start open until the stream is down, for at most 500 x 10 ms = 5 s, so that a
    // missing error makes the test fail instead of hang.
    for (int i = 0; i < 500 && streams->isStreaming(camera.devicePath()); ++i) co_await kv::delay(10);
  };
  selectCamera(kvtest::testCamera(kPath));
  // Set before the click, so the error arrives while the start is still waiting in the refresh.
  // Its code -4 decides the text expected below.
  sim().setFrameFault(kPath, KVSIM_FRAME_CODE, -4, -1);
  startByClick();
  kvtest::waitUntil([&] {
    return !snacks->snacks.empty() && button() == OverlayButtonKind::play &&
           scope.actionLog->count("reset /dev/video0") == 1;
  });
  kvtest::pump(20);  // and no other message
  // The success message must be missing: the start has to look at the stream again after the
  // refresh before it reports.
  EXPECT_EQ(snacks->snacks, std::vector<kvtest::Snack>{red("Camera data corrupted - please restart")});
  EXPECT_FALSE(streaming());
  EXPECT_EQ(textures.refCount(kPath), 0);
  EXPECT_EQ(button(), OverlayButtonKind::play);
  // The format change flag is reset even though the start failed, and not a second time by the
  // error handling.
  EXPECT_EQ(scope.actionLog->count("reset /dev/video0"), 1);
}

TEST_F(CameraPreviewTest, PropertyRefreshFailureIsOnlyLogged) {
  scope.actions->refreshPropertiesAfterStreaming = [](kv::ProviderContainer&, kv::CameraEntity,
                                                      std::string) -> QCoro::Task<> {
    throw kv::Exception("read failed");
    // Never reached, but it makes the lambda a coroutine. The exception is then stored in the task
    // and comes out where the task is awaited, not at the call.
    co_return;
  };
  // With a changed format the old properties are not applied again, which is the other branch from
  // the one in the streaming test.
  scope.actionLog->formatChanged = true;
  selectCamera(kvtest::testCamera(kPath));
  startByClick();
  ASSERT_TRUE(kvtest::waitUntil([&] { return snacks->has(green("Streaming started")); }));
  EXPECT_EQ(snacks->snacks, std::vector<kvtest::Snack>{green("Streaming started")});
  EXPECT_TRUE(log.contains("Format changed or UVC mode, skipping property re-application"));
  EXPECT_TRUE(log.contains("Property refresh failed: Exception: read failed"));
  EXPECT_EQ(scope.actionLog->count("reapply /dev/video0"), 0);
  EXPECT_TRUE(streaming());
}

TEST_F(CameraPreviewTest, StreamErrorsAfterTheStartShowTheirText) {
  selectCamera(kvtest::testCamera(kPath));
  startByClick();
  ASSERT_TRUE(streaming());
  // Removes the success message of the start, so that the first entry below is the error.
  snacks->snacks.clear();
  sim().setFrameFault(kPath, KVSIM_FRAME_CODE, -4, -1);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !snacks->snacks.empty(); }));
  // Only the first entry is compared; how many messages follow before the stream stops is left
  // open.
  EXPECT_EQ(snacks->snacks[0], red("Camera data corrupted - please restart"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !streaming(); }));
  EXPECT_EQ(button(), OverlayButtonKind::play);
  // Starting again keeps one reference on the texture, not two.
  sim().clearFaults();
  snacks->snacks.clear();
  startByClick();
  ASSERT_TRUE(kvtest::waitUntil([&] { return snacks->has(green("Streaming started")); }));
  EXPECT_EQ(textures.refCount(kPath), 1);
}

TEST_F(CameraPreviewTest, UnpluggedCameraStopsStreamRecordingAndReleasesTheTexture) {
  selectCamera(kvtest::testCamera(kPath));
  startByClick();
  ASSERT_TRUE(streaming());
  kv::PreviewMediaStatus recording;
  // The preview learns of a recording only from this status, so no real recorder is needed.
  recording.recording = kv::PreviewMediaStatus::Recording{true};
  scope.media->set(recording);

  ASSERT_TRUE(sim().unplug(kPath));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !streaming(); }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return scope.actionLog->count("stopRecording") == 1; }));
  EXPECT_TRUE(log.contains("Camera stopped streaming during recording - stopping video recording"));
  // The connection state then drops the camera.
  scope.camera->set(kv::PreviewCameraValue::data(std::nullopt));
  // The recording status still says true, as the fake stopRecording only logs. Dropping the camera
  // must not be taken as a second reason to ask.
  EXPECT_EQ(scope.actionLog->count("stopRecording"), 1);  // asked once
  EXPECT_TRUE(log.contains("Camera disconnected - cleaning up texture for device /dev/video0"));
  EXPECT_EQ(textures.refCount(kPath), 0);
  EXPECT_TRUE(section->heldTextures().empty());
  EXPECT_EQ(button(), OverlayButtonKind::none);
}

TEST_F(CameraPreviewTest, TabDecidesTheControlsUnderThePicture) {
  // findChildren() also searches deeper levels, but the fake factory makes one plain widget
  // without children, so the count equals the number of times it was called.
  const auto toolButtonsMade = [&] { return section->toolButtons()->findChildren<QWidget*>().size(); };
  EXPECT_TRUE(section->gridToggle()->isVisibleTo(section));
  EXPECT_FALSE(section->toolButtons()->isVisibleTo(section));
  EXPECT_EQ(toolButtonsMade(), 0) << "the Settings tab does not wait for the Tools tab's buttons";
  scope.setTab(kv::TabType::tools);
  EXPECT_FALSE(section->gridToggle()->isVisibleTo(section));
  EXPECT_TRUE(section->toolButtons()->isVisibleTo(section));
  EXPECT_FALSE(section->gridTypeSelector()->isVisibleTo(section));
  EXPECT_EQ(section->fpsDisplay()->width(), 120);
  // Made once, kept across tab changes.
  EXPECT_EQ(toolButtonsMade(), 1);
  scope.setTab(kv::TabType::settings);
  scope.setTab(kv::TabType::tools);
  // Going back to the tab shows the existing widget; a factory call for each visit would give 2
  // here.
  EXPECT_EQ(toolButtonsMade(), 1);
}

TEST_F(CameraPreviewTest, GridFollowsTheStreamAndIsSwitchedOffWhenItStops) {
  selectCamera(kvtest::testCamera(kPath));
  auto* toggle = section->gridToggle();
  EXPECT_FALSE(toggle->isCameraReady());
  startByClick();
  ASSERT_TRUE(toggle->isCameraReady());
  QTest::mouseClick(toggle->button(), Qt::LeftButton);
  auto grid = scope.root.container().read(kv::gridProvider);
  // The toggle's click changes the state through an asynchronous call, so the new state is waited
  // for.
  ASSERT_TRUE(kvtest::waitUntil([&] { return grid->state().isEnabled; }));
  EXPECT_TRUE(section->gridTypeSelector()->isVisibleTo(section));
  // The fifth cell of the selector stands for the square grid.
  QTest::mouseClick(section->gridTypeSelector()->cells()[4], Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return grid->state().gridType == kv::GridType::square; }));
  auto* overlay = section->textureWidget()->gridOverlay();
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->gridType(), kv::GridType::square);
  // The grid covers the picture, 533 x 400, and not the wider black area, so its lines divide the
  // image itself.
  EXPECT_EQ(overlay->size(), section->textureWidget()->pictureRect().size());

  section->onMouseEnter(QPointF(5, 5));
  kvtest::run(section->stopStreaming());
  // The shown toggle loses its ready camera when the stream stops, and this switches the grid off
  // shortly afterwards.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !grid->state().isEnabled; }));
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_FALSE(section->gridTypeSelector()->isVisibleTo(section));
}

TEST_F(CameraPreviewTest, OnlyAShownGridToggleSwitchesTheGridOff) {
  selectCamera(kvtest::testCamera(kPath));
  startByClick();
  auto grid = scope.root.container().read(kv::gridProvider);
  kvtest::run(grid->setEnabled(true));
  // The setting must be in the store now, or the later checks of the stored value would prove
  // nothing.
  ASSERT_EQ(gridStore->getBool(kv::GridNotifier::kEnabledKey), true);

  // On the Tools tab the toggle is not shown: a camera that does not stream changes nothing.
  scope.setTab(kv::TabType::tools);
  selectCamera(kvtest::testCamera("/dev/video9"));
  // Gives a wrong reaction time to happen; the grid would otherwise still be on simply because
  // nothing had run yet.
  kvtest::pump(20);
  EXPECT_TRUE(grid->state().isEnabled);
  EXPECT_EQ(gridStore->getBool(kv::GridNotifier::kEnabledKey), true);

  // Back on the Settings tab the toggle is shown without a ready camera: the grid goes off.
  scope.setTab(kv::TabType::settings);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !grid->state().isEnabled; }));
  // The switch-off is saved too, not just applied to the current state.
  EXPECT_EQ(gridStore->getBool(kv::GridNotifier::kEnabledKey), false);
}

// The same fixture with software rendering switched on, so the section shows the stream through
// the software view instead of a texture.
class SoftwarePreviewTest : public CameraPreviewTest {
 protected:
  void SetUp() override {
    // Must come before the base set-up, which builds the section, so that the setting is in effect
    // from the start.
    qputenv("KOVIRA_SOFTWARE_RENDERING", "1");
    // The frames come from this test's stream manager, made in the base set-up.
    scope.root.container().overrideProvider(kv::softwareRenderingFramesProvider, [this](kv::Ref& ref) {
      // The manager does not exist yet when this override is registered. The function runs at the
      // first read, after the base set-up, and only then takes the pointer.
      return kv::SoftwareRenderingFramesNotifier::create(ref, manager.get());
    });
    CameraPreviewTest::SetUp();
    // Reads the provider once so that it exists before a stream is started.
    scope.root.container().read(kv::softwareRenderingFramesProvider);
  }
  void TearDown() override {
    // The section and the providers go while the variable is still set; it is removed afterwards
    // so that later tests in the process use textures again.
    CameraPreviewTest::TearDown();
    qunsetenv("KOVIRA_SOFTWARE_RENDERING");
  }
};

TEST_F(SoftwarePreviewTest, SameStreamPaintsThroughTheSoftwareRenderer) {
  selectCamera(kvtest::testCamera(kPath));
  auto* picture = section->textureWidget();
  EXPECT_EQ(picture->softwareView(), nullptr);  // no frame yet: the black area only
  startByClick();
  ASSERT_TRUE(kvtest::waitUntil([&] { return snacks->has(green("Streaming started")); }));
  // The view is created only when frames come, so it is checked for null before its picture is
  // asked for.
  ASSERT_TRUE(kvtest::waitUntil([&] { return picture->softwareView() && picture->softwareView()->picture(); }));
  EXPECT_FALSE(picture->textureView() && picture->textureView()->isVisible());
  EXPECT_EQ(picture->softwareView()->size(), picture->pictureRect().size());
  const QImage first = picture->softwareView()->grab().toImage();
  const int done = picture->softwareView()->conversionsDone();
  // More than two further conversions, so that the moving picture has changed since the first
  // grab.
  ASSERT_TRUE(kvtest::waitUntil([&] { return picture->softwareView()->conversionsDone() > done + 2; }));
  EXPECT_NE(first, picture->softwareView()->grab().toImage());
}

}  // namespace
