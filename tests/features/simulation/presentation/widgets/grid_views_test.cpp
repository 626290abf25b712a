// The grid tab's views over a grid holder with scripted streams: slots per layout, the layout and
// stream buttons, the slot's picture, frame rate, information and its two buttons.
#include <gtest/gtest.h>

#include <QTest>

#include "core/utils/shown_camera_name.h"
#include "core/widgets/software_rendered_camera.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "features/simulation/grid_holder_test_support.h"
#include "features/simulation/presentation/widgets/add_camera_dialog_opener.h"
#include "features/simulation/presentation/widgets/camera_info_section.h"
#include "features/simulation/presentation/widgets/camera_preview_section.h"
#include "features/simulation/presentation/widgets/camera_slot_widget.h"
#include "features/simulation/presentation/widgets/empty_slot_section.h"
#include "features/simulation/presentation/widgets/simulation_content_refactored.h"
#include "features/simulation/presentation/widgets/simulation_grid_widget.h"
#include "features/simulation/presentation/widgets/simulation_layout_controls.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/widget_test_support.h"

namespace {

using kv::SimulationLayoutType;
using kv::simulation_grid::AddCameraDialogOpener;
using kv::simulation_grid::AddCameraDialogRequest;
using kv::simulation_grid::CameraPreviewSection;
using kv::simulation_grid::CameraSlotWidget;
using kv::simulation_grid::SimulationContentRefactored;
using kvtest::run;
using kvtest::waitUntil;

// Shows the real grid widgets over the holder of the base fixture. The widgets read that holder
// through the overridden provider, so a click in a test and a direct call on `holder` change the
// same state.
class GridViewTest : public kvtest::GridHolderTest {
 protected:
  void SetUp() override {
    GridHolderTest::SetUp();
    auto& c = scope.container();
    // Returns the fixture's own holder instead of building a second one, which would leave the
    // widgets watching another state.
    c.overrideProvider(kv::simulationProviderRefactored, [this](kv::Ref&) { return holder; });
    // Made without a source, so it has entries only after a test calls setDiscovery.
    c.overrideProvider(kv::cameraDiscoveryProvider,
                       [](kv::Ref&) { return std::make_shared<kv::CameraDiscoveryNotifier>(nullptr); });
    // Records the request in place of opening a dialog. The opener is static and captures this
    // fixture, so TearDown has to clear it.
    AddCameraDialogOpener::setOpener(
        [this](const AddCameraDialogRequest& request, QWidget*) { requests.push_back(request); });
  }
  void TearDown() override {
    // Operations still under way would outlive this fixture's fakes.
    waitUntil([&] {
      // Asks for /dev/video0 to /dev/video9, which covers the paths the tests use. A test with a
      // higher device number would need a wider range.
      for (int i = 0; i < 10; ++i) {
        if (holder->isCameraBusy("/dev/video" + std::to_string(i))) return false;
      }
      return true;
    });
    // Gives pending updates time to arrive while the widgets still exist.
    kvtest::pump(20);
    content.reset();
    AddCameraDialogOpener::setOpener({});
  }

  void show() {
    content = std::make_unique<SimulationContentRefactored>();
    // A fixed size, because the tests below compare the proportions and positions of the slots.
    content->resize(1632, 1000);
    content->show();
    // Visibility and geometry mean little before the window is exposed: a child of a hidden window
    // does not count as visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
  }
  // Works for indices 0 to 7 in each layout, as slots outside the layout are hidden and not
  // deleted.
  CameraSlotWidget* slot(int index) const { return content->grid()->slotWidget(index); }
  CameraPreviewSection* preview(int index) const { return slot(index)->previewSection(); }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  std::vector<CameraSlotWidget*> visibleSlots() const {
    std::vector<CameraSlotWidget*> shown;
    for (int i = 0; i < 8; ++i) {
      if (slot(i)->isVisible()) shown.push_back(slot(i));
    }
    return shown;
  }
  // Toggles, so the slot must not be streaming yet; otherwise this would stop it and the assertion
  // would fail.
  void stream(int index) {
    run(holder->toggleStreaming(index));
    ASSERT_TRUE(flagged(index));
  }
  // The state can show the new layout before the streams have been restarted, so the tests wait
  // for this log message. They compare with a count taken before the click, since the log keeps
  // the earlier messages.
  int layoutChangesDone() const {
    const auto messages = log.messages("SimulationNotifierRefactored");
    return static_cast<int>(std::count(messages.begin(), messages.end(), "Layout change completed"));
  }
  kv::CameraFpsNotifier& fps() { return *scope.container().read(kv::cameraFpsProvider); }

  // Declared before `content`, so the widgets are destroyed before the container they read from.
  kvtest::RootScope scope;
  std::vector<AddCameraDialogRequest> requests;
  std::unique_ptr<SimulationContentRefactored> content;
};

TEST_F(GridViewTest, LayoutButtonsArrangeTheSlotsMarkTheCurrentOneAndKeepTheSlotViews) {
  put(0, "/dev/video0");
  show();
  stream(0);
  CameraSlotWidget* first = slot(0);
  // Kept as a bare address, to show later that the same view is still in use.
  const auto* picture = preview(0)->textureView();
  ASSERT_NE(picture, nullptr);

  // What one layout must look like. `sixteenByNine` is off for simulation8, whose cells fill the
  // grid and have no fixed proportions.
  struct Case {
    SimulationLayoutType layout;
    int visible;
    bool sixteenByNine;
    bool oneRow;
  };
  // The grid starts in simulation8, so that layout comes last: this way each click asks for a
  // layout other than the current one.
  const Case cases[] = {{SimulationLayoutType::simulation4, 4, true, false},
                        {SimulationLayoutType::simulation2, 2, true, true},
                        {SimulationLayoutType::simulation1, 1, true, true},
                        {SimulationLayoutType::simulation8, 8, false, false}};
  auto* controls = content->layoutControls();
  const auto& theme = kv::themeColors();
  for (const Case& c : cases) {
    SCOPED_TRACE(kv::iconName(c.layout));
    // Read before the click, so that a quick change cannot be missed.
    const int done = layoutChangesDone();
    click(controls->button(c.layout));
    ASSERT_TRUE(waitUntil([&] { return layoutChangesDone() == done + 1; }));
    ASSERT_EQ(holder->state().layout(), c.layout);
    ASSERT_TRUE(flagged(0));
    for (auto layout : kv::simulation_grid::SimulationLayoutControls::kLayouts)
      EXPECT_EQ(controls->boxColor(layout), layout == c.layout ? theme.hoverColor : theme.buttonColor);
    const auto shown = visibleSlots();
    ASSERT_EQ(static_cast<int>(shown.size()), c.visible);
    for (auto* s : shown) {
      EXPECT_EQ(s->size(), shown.front()->size());
      if (c.sixteenByNine) {
        // A slot of 1600 x 900 gives exactly 16. The tolerance covers whole pixels: 800 x 451
        // gives about 15.96.
        EXPECT_NEAR(s->width() * 9.0 / s->height(), 16.0, 0.1);
      }
      if (c.oneRow) {
        EXPECT_EQ(s->y(), shown.front()->y());
      }
    }
    if (c.layout == SimulationLayoutType::simulation1) {
      // The single slot sits in the middle of the grid; two pixels allow for the rounding of both
      // halves.
      EXPECT_NEAR(shown.front()->geometry().center().x(), content->grid()->width() / 2, 2);
    }
    if (c.layout == SimulationLayoutType::simulation4) {
      // Slots 0 and 1 form the first row, so slot 2 has to begin the second.
      EXPECT_GT(shown[2]->y(), shown[0]->y());
    }
    // The streaming slot view moved with its picture; nothing was made anew.
    EXPECT_EQ(slot(0), first);
    // The same address as before the changes: a view made anew would differ even with the same
    // texture.
    EXPECT_EQ(preview(0)->textureView(), picture);
    EXPECT_TRUE(preview(0)->isShowingStream());
  }
  // simulation8: two rows of four equal cells that the slots fill.
  EXPECT_NE(slot(0)->width() * 9 / 16, slot(0)->height());
  // The loop ended in simulation8, so this layout is still shown. Slot 4 directly below slot 0
  // means four slots to a row.
  EXPECT_EQ(slot(4)->x(), slot(0)->x());
  EXPECT_GT(slot(4)->y(), slot(0)->y());
}

TEST_F(GridViewTest, ChoosingTheCurrentLayoutRebuildsNothingAndRestartsNothing) {
  put(0, "/dev/video0");
  show();
  stream(0);
  // The calls made to the scripted streams so far. An equal list afterwards proves that the click
  // neither stopped nor started a stream.
  const auto calls = streams.calls;
  const auto before = holder->state();
  std::vector<QWidget*> parts;
  // Addresses of the eight slot views and, after the loop, the picture; a rebuild would change at
  // least one of them.
  for (int i = 0; i < 8; ++i) parts.push_back(slot(i));
  parts.push_back(preview(0)->textureView());
  const QRect geometry = slot(0)->geometry();

  click(content->layoutControls()->button(SimulationLayoutType::simulation8));
  // There is no event to wait for when nothing should happen, so a fixed time lets an unwanted
  // rebuild show itself.
  kvtest::pump(50);
  EXPECT_TRUE(holder->state().isSameAs(before));
  EXPECT_EQ(streams.calls, calls);
  std::vector<QWidget*> after;
  for (int i = 0; i < 8; ++i) after.push_back(slot(i));
  after.push_back(preview(0)->textureView());
  EXPECT_EQ(after, parts);
  EXPECT_EQ(slot(0)->geometry(), geometry);
}

TEST_F(GridViewTest, StreamAllAndStopAllShowAndRemovePicturesAndRatesButKeepTheButtons) {
  put(0, "/dev/video0");
  put(1, "/dev/video1");
  show();
  EXPECT_EQ(content->streamAllButton()->text(), "Stream All");
  EXPECT_EQ(content->stopAllButton()->text(), "Stop All");

  click(content->stopAllButton());  // nothing streams: nothing changes
  kvtest::pump(20);
  EXPECT_FALSE(preview(0)->isShowingStream());

  click(content->streamAllButton());
  // The button starts the streams without waiting for them, so the flags rise later.
  ASSERT_TRUE(waitUntil([&] { return flagged(0) && flagged(1); }));
  for (int i : {0, 1}) {
    EXPECT_TRUE(preview(i)->isShowingStream());
    // No rate was stored for these cameras, and a streaming slot shows zero in that case and not
    // an empty text.
    EXPECT_EQ(preview(i)->fpsText(), "0.0 FPS");
    ASSERT_NE(preview(i)->textureView(), nullptr);
    // The view has to show the texture registered for its own camera, so two slots with swapped
    // pictures would fail. A missing registration reads as -1.
    EXPECT_EQ(preview(i)->textureView()->textureId(),
              textures->textureIdFor("/dev/video" + std::to_string(i)).value_or(-1));
    EXPECT_TRUE(preview(i)->textureView()->isVisible());
    EXPECT_FALSE(preview(i)->progressIndicator()->isVisible());
  }

  click(content->stopAllButton());
  ASSERT_TRUE(waitUntil([&] { return !flagged(0) && !flagged(1); }));
  for (int i : {0, 1}) {
    EXPECT_FALSE(preview(i)->isShowingStream());
    EXPECT_EQ(preview(i)->fpsText(), "");
    EXPECT_TRUE(preview(i)->pictureRect().isEmpty());
    // The timer goes with the stream, so a stopped slot does not keep polling.
    EXPECT_EQ(preview(i)->fpsTimer(), nullptr);
    EXPECT_TRUE(preview(i)->editButton()->isVisible());
    EXPECT_TRUE(preview(i)->closeButton()->isVisible());
  }
}

TEST_F(GridViewTest, RateReadsZeroUntilTheFirstTickThenTheCamerasEntry) {
  put(0, "/dev/video0");
  show();
  EXPECT_EQ(preview(0)->fpsTimer(), nullptr);  // no timer while not streaming
  // Stored before the stream starts. The text still begins at 0.0, because the stored rate is read
  // on a timer tick and not when the slot is set.
  fps().updateFps("/dev/video0", 29.97);
  stream(0);
  ASSERT_NE(preview(0)->fpsTimer(), nullptr);
  EXPECT_EQ(preview(0)->fpsTimer()->interval(), 500);

  // A poll that cannot come during the test: the text stays at 0.0.
  CameraPreviewSection slow(0, {}, {}, nullptr, 3600 * 1000);
  slow.setSlot(*holder->state().getSlot(0));
  kvtest::pump(30);
  EXPECT_EQ(slow.fpsText(), "0.0 FPS");

  // A short interval of 5 ms, so ticks come quickly. The stored 29.97 shows as "30.0 FPS", rounded
  // to one decimal.
  CameraPreviewSection quick(0, {}, {}, nullptr, 5);
  quick.setSlot(*holder->state().getSlot(0));
  EXPECT_EQ(quick.fpsText(), "0.0 FPS");
  ASSERT_TRUE(waitUntil([&] { return quick.fpsText() == "30.0 FPS"; }));
  // Without an entry the next tick goes back to zero and does not keep the last rate.
  fps().removeFps("/dev/video0");
  ASSERT_TRUE(waitUntil([&] { return quick.fpsText() == "0.0 FPS"; }));

  // A stop cancels the timer; a later start makes a new one and begins at 0.0 again.
  fps().updateFps("/dev/video0", 15);
  ASSERT_TRUE(waitUntil([&] { return quick.fpsText() == "15.0 FPS"; }));
  run(holder->toggleStreaming(0));
  // setSlot was not called again, so the section follows the holder's changes by itself.
  EXPECT_EQ(quick.fpsTimer(), nullptr);
  run(holder->toggleStreaming(0));
  ASSERT_NE(quick.fpsTimer(), nullptr);
  // The entry has been 15 for a while, but this section has had no tick to read it.
  EXPECT_EQ(slow.fpsText(), "0.0 FPS");
}

TEST_F(GridViewTest, InformationShowsNameConfigurationAndRowsBesideOrBelowThePicture) {
  // The fields are copied, changed and made into a new entity. The interface type decides which
  // rows the information shows, so the two slots differ in it.
  kv::CameraFields usb = withFormat("/dev/video0").fields();
  usb.interfaceType = kv::KyCameraInterfaceType::usb;
  run(holder->assignCamera(kv::CameraEntity(usb), kv::CameraConfigType::profile, "Lab", 0, 0));
  kv::CameraFields other = withFormat("/dev/video1").fields();
  other.interfaceType = kv::KyCameraInterfaceType::ethernet;
  other.displayName = "Door";
  // Assigned without a profile index. The slot then shows plain "Profile" and no name after it.
  run(holder->assignCamera(kv::CameraEntity(other), kv::CameraConfigType::profile, "", std::nullopt, 1));
  show();

  auto* usbInfo = slot(0)->infoSection();
  EXPECT_EQ(usbInfo->nameText(), "Kovira Cam");
  EXPECT_EQ(usbInfo->configurationText(), "Profile: Lab");
  EXPECT_EQ(usbInfo->leftColumnTexts(),
            (QStringList{"Format: YUY2 / 640 x 480", "Speed: N/A", "FrameRate: 30", "ProductID: N/A"}));
  // A USB camera has four rows in each column, while the ethernet camera has two at the left and a
  // UID at the right.
  EXPECT_EQ(usbInfo->rightColumnTexts().size(), 4);
  EXPECT_EQ(usbInfo->rightColumnTexts().front(), "VendorID: N/A");
  // Stacked under the picture, 185 px high.
  EXPECT_EQ(usbInfo->height(), CameraSlotWidget::kBottomInfoHeight);
  // QRect::bottom() is the last row inside the rectangle: a picture from y 0 with height 300 ends
  // at 299, and the information below it starts at 300.
  EXPECT_GE(usbInfo->y(), preview(0)->geometry().bottom());

  auto* otherInfo = slot(1)->infoSection();
  EXPECT_EQ(otherInfo->nameText(), "Door");
  EXPECT_EQ(otherInfo->configurationText(), "Profile");
  EXPECT_EQ(otherInfo->leftColumnTexts(), (QStringList{"Format: YUY2 / 640 x 480", "FrameRate: 30"}));
  EXPECT_EQ(otherInfo->rightColumnTexts(), (QStringList{"UID: N/A"}));

  // simulation4: one column at the left, 400 px wide, the picture to its right.
  run(holder->changeLayout(SimulationLayoutType::simulation4));
  // The sections are arranged anew after the layout change, so the test waits for it before
  // measuring.
  ASSERT_TRUE(waitUntil([&] { return !slot(0)->infoSection()->isStacked(); }));
  // The two columns of four rows become one column of eight, which leaves the right one empty.
  EXPECT_EQ(usbInfo->leftColumnTexts().size(), 8);
  EXPECT_TRUE(usbInfo->rightColumnTexts().isEmpty());
  EXPECT_EQ(usbInfo->width(), CameraSlotWidget::kSideInfoWidth);
  EXPECT_GE(preview(0)->x(), usbInfo->geometry().right());
}

TEST_F(GridViewTest, ACameraNameMegabytesLongIsShownShortened) {
  kv::CameraFields camera = withFormat("/dev/video0").fields();
  // The prefix is followed by 4 x 1024 x 1024 = 4,194,304 characters.
  camera.displayName = "Kovira " + std::string(4 * 1024 * 1024, 'x');
  run(holder->assignCamera(kv::CameraEntity(camera), kv::CameraConfigType::defaultConfig, "", std::nullopt, 0));
  show();
  // Forces the slot to be painted with this name, so that drawing it is tested and not just the
  // stored text.
  slot(0)->grab();
  EXPECT_EQ(slot(0)->infoSection()->nameText(), kv::shownCameraName(*camera.displayName));
  // Exactly the maximum length, so the name is cut down to the limit and not replaced by something
  // shorter.
  EXPECT_EQ(slot(0)->infoSection()->nameText().size(), kv::kMaxShownCameraNameChars);
}

TEST_F(GridViewTest, SlotButtonsOpenTheDialogWithTheCamerasDiscoveryPositionOrRemoveIt) {
  put(2, "/dev/video4");  // type profile, profile index 0
  show();
  click(slot(0)->emptySection()->cameraButton());
  ASSERT_EQ(requests.size(), 1u);
  // A request from an empty slot carries the slot alone; camera position, type and profile index
  // are unset, and so it is no edit.
  EXPECT_EQ(requests[0], (AddCameraDialogRequest{0, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(requests[0].isEdit());

  auto discovery = scope.container().read(kv::cameraDiscoveryProvider);
  // A discovery, or none, and the position that the edit request must then carry for /dev/video4.
  struct Case {
    std::optional<std::vector<std::string>> entries;
    std::optional<int> position;
  };
  // The rows are no discovery at all, a discovery without the camera, and one that lists it
  // second, which is position 1 counted from zero.
  const Case cases[] = {{std::nullopt, std::nullopt},
                        {std::vector<std::string>{"Kovira Cam (/dev/video0)"}, std::nullopt},
                        {std::vector<std::string>{"A (/dev/video0)", "Kovira Cam (/dev/video4)"}, 1}};
  for (const Case& c : cases) {
    // The discovery stays set for the rows that follow, so the row without one has to run first.
    if (c.entries) discovery->setDiscovery(kvtest::discoveryOf(*c.entries));
    requests.clear();
    click(preview(2)->editButton());
    ASSERT_EQ(requests.size(), 1u);
    // The type and index come from the assignment and do not depend on the discovery; an unknown
    // position still opens the dialog as an edit.
    EXPECT_EQ(requests[0], (AddCameraDialogRequest{2, c.position, kv::CameraConfigType::profile, 0}));
  }

  click(preview(2)->closeButton());
  // The removal goes on after the click, so the slot empties later.
  ASSERT_TRUE(waitUntil([&] { return !occupied(2); }));
  EXPECT_TRUE(slot(2)->emptySection()->isVisible());
  EXPECT_FALSE(preview(2)->isVisible());
}

// The same fixture in software rendering, with frames handed in by the test and no texture view.
// The variable is set before the base SetUp and unset after the base TearDown, so it holds for the
// whole life of the widgets.
class SoftwareGridViewTest : public GridViewTest {
 protected:
  void SetUp() override {
    qputenv("KOVIRA_SOFTWARE_RENDERING", "1");
    GridViewTest::SetUp();
    auto& c = scope.container();
    // Binds the frames holder to this fixture's manager.
    c.overrideProvider(kv::softwareRenderingFramesProvider,
                       [this](kv::Ref& ref) { return kv::SoftwareRenderingFramesNotifier::create(ref, &manager); });
  }
  void TearDown() override {
    // The widgets go before the container is disposed, since they read from it. The base TearDown
    // resets `content` again, which does nothing by then.
    content.reset();
    scope.container().disposeAll();  // the frames holder lets go of this test's manager
    GridViewTest::TearDown();
    qunsetenv("KOVIRA_SOFTWARE_RENDERING");
  }
  // A member of the derived class is destroyed before the container in the base, so TearDown has
  // to dispose the container while this still exists.
  kv::CameraStreamManager manager{kv::CameraStreamEnvironment{}};
};

TEST_F(SoftwareGridViewTest, SlotsPaintTheLatestSoftwareFrame) {
  put(0, "/dev/video0");
  show();
  stream(0);
  // Frames are addressed by this id and not by the device path.
  const auto id = textures->getUniqueIdForDevicePath("/dev/video0");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(preview(0)->textureView(), nullptr);
  EXPECT_TRUE(preview(0)->progressIndicator()->isVisible());  // no frame yet

  auto frames = scope.container().read(kv::softwareRenderingFramesProvider);
  auto solid = [](QRgb colour) {
    QImage image(64, 36, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgb(colour));
    // QByteArray copies the bytes, so they outlive the local image. With four bytes per pixel the
    // rows need no padding: 64 x 36 x 4 = 9216 bytes.
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<qsizetype>(image.sizeInBytes()));
  };
  frames->_onFrameReceived(*id, solid(0xFFFF0000), 64, 36, 10, 30);
  // The software view has no picture until the first frame arrives, so the test waits before it
  // takes a pointer to the view.
  ASSERT_TRUE(waitUntil([&] { return preview(0)->softwareView() && preview(0)->softwareView()->picture(); }));
  // A second frame in another colour: a view that kept the first frame would stay red.
  frames->_onFrameReceived(*id, solid(0xFF00FF00), 64, 36, 10, 30);
  auto* view = preview(0)->softwareView();
  // Grabs the view again on each call, so the wait below sees repaints. The centre pixel is far
  // from any edge.
  const auto centre = [&] { return view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2); };
  ASSERT_TRUE(waitUntil([&] { return centre() == QColor(0, 255, 0); }));
  EXPECT_FALSE(preview(0)->progressIndicator()->isVisible());
  EXPECT_EQ(view->size(), preview(0)->pictureRect().size());
  EXPECT_EQ(preview(0)->textureView(), nullptr);
}

}  // namespace
