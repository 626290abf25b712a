/*
 * Exercises the flow by which a user picks a camera: the page arithmetic, the parsing of discovery
 * strings, the tile button, the selection dialog and the dialog that takes its place when no
 * camera is found. The pure helpers are checked with tables, and the widgets are driven with
 * synthetic mouse and key events inside a shown window. Dialog tests push states through a fake
 * source whose setters call the watchers at once, so many checks can follow directly. Storing a
 * preference, pulling a page back and swapping dialogs finish later, so those checks wait on the
 * event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/utils/shown_camera_name.h"
#include "fake_camera_selection_source.h"
#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_management/presentation/widgets/no_camera_dialog.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/dialogs/dialog_title_bar.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// Collects the window's direct children of type D that are still open. A closed dialog can remain
// a child until it is deleted, so without the isOpen filter a count of replacement dialogs could
// include one that is already gone from view.
template <class D>
std::vector<D*> openDialogs(QWidget& window) {
  std::vector<D*> out;
  for (auto* dialog : window.findChildren<D*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (dialog->isOpen()) out.push_back(dialog);
  }
  return out;
}

// A page holds eight cameras, so 8 cameras fit on one page and 9 need two. The rows sit on both
// sides of that limit and also cover pages that lie past the end.
TEST(CameraSelectionPagingTest, PagesArrowsAndPullBack) {
  struct Case {
    int cameras;
    // Zero-based, while the two counts below are plain totals: page 1 of 2 is the last one, which
    // is why the row {9, 1} expects a back arrow and no next arrow.
    int page;
    int pages;
    // Differs from pages in the empty case: with 0 cameras pageCount is 0, but the grid still has
    // one page.
    int gridPages;
    bool back;
    bool next;
    // The page to return to when the current one no longer exists, as when 8 cameras are left and
    // page 1 is showing, which gives 0. An empty value means that the current page may stay.
    std::optional<int> pulledBack;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 1, false, false, std::nullopt},
      {1, 0, 1, 1, false, false, std::nullopt},
      {8, 0, 1, 1, false, false, std::nullopt},
      {9, 0, 2, 2, false, true, std::nullopt},
      {9, 1, 2, 2, true, false, std::nullopt},
      {17, 1, 3, 3, true, true, std::nullopt},
      {8, 1, 1, 1, false, false, 0},
      {0, 2, 0, 1, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cameras << " cameras, page " << c.page);
    EXPECT_EQ(CameraSelectionPaging::pageCount(c.cameras), c.pages);
    EXPECT_EQ(CameraSelectionPaging::gridPageCount(c.cameras), c.gridPages);
    EXPECT_EQ(CameraSelectionPaging::showsBack(c.cameras, c.page), c.back);
    EXPECT_EQ(CameraSelectionPaging::showsNext(c.cameras, c.page), c.next);
    EXPECT_EQ(CameraSelectionPaging::pulledBackPage(c.cameras, c.page), c.pulledBack);
  }
  // The arguments are page, row and column. With eight slots to a page and four to a row, page 1,
  // row 1, column 2 gives 8 + 4 + 2 = 14, an index into the whole camera list.
  EXPECT_EQ(CameraSelectionPaging::slotIndex(1, 1, 2), 14);
}

// The text is split at its first opening bracket, the id runs up to the last closing one, and both
// parts are trimmed. Without a closed pair of brackets the whole text becomes the name and the id
// stays empty.
TEST(CameraSelectionHelperTest, ParseCameraInfo) {
  struct Case {
    QString text;
    QString name;
    QString id;
  };
  const std::vector<Case> cases = {
      {"See3CAM_CU27 (/dev/video0)", "See3CAM_CU27", "/dev/video0"},
      {"  Cam  (  /dev/video2  )", "Cam", "/dev/video2"},
      {"Cam(/dev/video1)", "Cam", "/dev/video1"},
      // A name with its own note splits after the bare name.
      {"Cam (rev B) (/dev/video3)", "Cam", "rev B) (/dev/video3"},
      {"Plain camera", "Plain camera", ""},
      {"Open (only", "Open (only", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const auto info = CameraSelectionHelper::parseCameraInfo(c.text);
    EXPECT_EQ(info.at("deviceName"), c.name);
    EXPECT_EQ(info.at("cameraId"), c.id);
  }
}

// The shown state is worked out from the stored state and the two pointer flags. Disabled
// overrides both flags, and pressed wins over hovered. A stored hovered state does not count by
// itself: with both flags false it is shown as normal.
TEST(CameraSelectionHelperTest, DisplayedStateAndPictures) {
  using S = CameraButtonState;
  struct Case {
    S state;
    bool pressed;
    bool hovered;
    S shown;
  };
  const std::vector<Case> cases = {
      {S::normal, false, false, S::normal},   {S::normal, false, true, S::hovered},
      {S::normal, true, true, S::selected},   {S::normal, true, false, S::selected},
      {S::disabled, true, true, S::disabled}, {S::hovered, false, false, S::normal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CameraSelectionHelper::displayedState(c.state, c.pressed, c.hovered), c.shown);
  }
  EXPECT_EQ(CameraSelectionHelper::lookOf(S::normal), (CameraButtonLook{"camera_button", std::nullopt}));
  EXPECT_EQ(CameraSelectionHelper::lookOf(S::hovered), (CameraButtonLook{"camera_button_hovered", std::nullopt}));
  EXPECT_EQ(CameraSelectionHelper::lookOf(S::selected), (CameraButtonLook{"camera_button_pressed", std::nullopt}));
  // The disabled look uses the same picture as the normal one and differs only in its colour, so
  // comparing picture names alone would not tell the two apart.
  EXPECT_EQ(CameraSelectionHelper::lookOf(S::disabled), (CameraButtonLook{"camera_button", QColor(0xFF556069)}));
}

class CameraSelectionButtonTest : public ::testing::Test {
 protected:
  // Declared before the window because members are destroyed in reverse order: the window and the
  // buttons it owns go first, while the scope still exists.
  kvtest::RootScope scope_;
  QWidget window_;
};

// A tap counts on release, not on press, and only if the release lands on the button. The picture
// follows the pointer through hover, press and leave.
TEST_F(CameraSelectionButtonTest, PressShowsThePressedPictureAndReleasingOutsideCancels) {
  int taps = 0;
  auto* button = CameraSelectionHelper::fromCameraString(
      "Cam (/dev/video0)", [&] { ++taps; }, &window_);
  window_.resize(400, 300);
  window_.show();
  EXPECT_EQ(button->size(), QSize(180, 188));
  EXPECT_EQ(button->deviceName(), "Cam");
  EXPECT_EQ(button->cameraId(), "/dev/video0");
  kvtest::hover(button);
  EXPECT_EQ(button->look().svgName, "camera_button_hovered");
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(90, 90));
  EXPECT_EQ(button->look().svgName, "camera_button_pressed");
  // The point (300, 250) is outside the 180 x 188 button. The press must be dropped without a tap,
  // and the pressed flag must be cleared as well, or the tile would keep its pressed picture.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(button->isPressed());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  kvtest::unhover(button);
  EXPECT_EQ(button->look().svgName, "camera_button");
}

// The tooltip stays empty while both lines fit the tile. As soon as one of them is cut, it gives
// both in full on two lines: in the last row the name "Cam" fits and just the id is too long.
TEST_F(CameraSelectionButtonTest, ACutNameOrIdIsToldInFullByTheTooltip) {
  struct Row {
    const char* discovery;
    const char* toolTip;
  };
  const Row rows[] = {
      {"Cam (/dev/video0)", ""},
      {"Kovira See3CAM CU135 eHDR Rolling Shutter (/dev/video0)",
       "Kovira See3CAM CU135 eHDR Rolling Shutter\n/dev/video0"},
      {"Cam (usb-0000:00:14.0-4.3.1.2-video-index0)", "Cam\nusb-0000:00:14.0-4.3.1.2-video-index0"},
  };
  for (const Row& row : rows) {
    auto* button = CameraSelectionHelper::fromCameraString(
        row.discovery, [] {}, &window_);
    EXPECT_EQ(button->toolTip(), row.toolTip) << row.discovery;
    // The window owns each button, so without this the tiles of earlier rows would pile up in it
    // until the fixture ends. Deleting a child also takes it off its parent's list, so it is not
    // freed twice.
    delete button;
  }
  // A button given a new camera follows it.
  auto* button = CameraSelectionHelper::fromCameraString(
      "Cam (/dev/video0)", [] {}, &window_);
  // Reusing a tile must recompute the tooltip. This one began with a name that fits and thus had
  // none.
  button->setCamera("A camera whose name is far too long for the tile", "/dev/video2", CameraButtonState::normal, {});
  EXPECT_EQ(button->toolTip(), "A camera whose name is far too long for the tile\n/dev/video2");
}

TEST_F(CameraSelectionButtonTest, DisabledSlotReactsToNothing) {
  int taps = 0;
  // A working callback is passed on purpose: a count that stays 0 then shows that the disabled
  // state blocks the click, not that there was nothing to call.
  auto* button = new CameraSelectionButton(
      {}, {}, CameraButtonState::disabled, [&] { ++taps; }, &window_);
  window_.show();
  kvtest::hover(button);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(button->isHovered());
  EXPECT_EQ(button->look(), (CameraButtonLook{"camera_button", QColor(0xFF556069)}));
}

TEST_F(CameraSelectionButtonTest, EnterAndSpaceOnAFocusedTilePickItAndAnEmptySlotIsPassedOver) {
  int taps = 0;
  auto* tile = CameraSelectionHelper::fromCameraString(
      "Cam (/dev/video0)", [&] { ++taps; }, &window_);
  auto* empty = new CameraSelectionButton(
      {}, {}, CameraButtonState::disabled, [&] { ++taps; }, &window_);
  tile->move(20, 20);
  empty->move(220, 20);
  window_.resize(440, 260);
  window_.show();
  window_.activateWindow();
  // Keyboard focus takes effect in the active window, and activation can arrive later through the
  // event loop, so the test stops here if it does not come.
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window_; }));
  EXPECT_EQ(tile->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(empty->focusPolicy(), Qt::NoFocus);

  // The mark goes around the tile.
  const QRect around = tile->geometry().adjusted(-FocusMarkRing::kReach, -FocusMarkRing::kReach, FocusMarkRing::kReach,
                                                 FocusMarkRing::kReach);
  tile->setFocus(Qt::TabFocusReason);
  const QImage focused = window_.grab(around).toImage();
  // Return and the keypad's Enter are separate key codes in Qt, so both are tried along with
  // Space: three keys, three taps.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(tile, key);
  EXPECT_EQ(taps, 3);
  // Takes the focus off the tile so that the same area can be grabbed again without the mark. The
  // two images must differ.
  window_.setFocus();
  EXPECT_NE(window_.grab(around).toImage(), focused) << "no focus mark";

  // The slot emptied by a changed discovery leaves the Tab order and takes no key.
  tile->setCamera({}, {}, CameraButtonState::disabled, nullptr);
  EXPECT_EQ(tile->focusPolicy(), Qt::NoFocus);
  QTest::keyClick(empty, Qt::Key_Space);
  EXPECT_EQ(taps, 3);
}

// Sets up a large window, a preference store in a temporary directory and a fake camera source, so
// that a test can open the dialog and steer what it sees without touching real devices or the
// user's settings.
class CameraSelectionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
    // The lambda captures a local copy of the pointer by value, not the fixture. The notifier then
    // shares ownership of the store instead of depending on a member. The override is in place
    // before a test opens its dialog.
    auto store = store_;
    scope_.container().overrideProvider(cameraSelectionDialogProvider, [store](Ref&) {
      return std::make_shared<CameraSelectionDialogNotifier>([store] { return store; });
    });
    window_.resize(1400, 900);
    window_.show();
  }

  // The dialog is created as a child of the window, which therefore owns it. Tests in which it may
  // be deleted along the way hold the result in a QPointer instead of a raw pointer.
  CameraSelectionDialog* openDialog() {
    auto* dialog = new CameraSelectionDialog(&window_, fake_.source());
    dialog->show();
    return dialog;
  }

  // The order matters for teardown, which runs from the last member to the first: the window with
  // its dialogs goes before the fake, whose callbacks hold a plain pointer to it, and the store
  // goes before its directory.
  QTemporaryDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  kvtest::RootScope scope_;
  kvtest::FakeCameraSelectionSource fake_;
  QWidget window_;
};

TEST_F(CameraSelectionDialogTest, EightCamerasFitOnePageWithoutArrows) {
  fake_.setCameras(kvtest::cameraEntries(8));
  auto* dialog = openDialog();
  // Opening the dialog starts exactly one discovery. The list shown below was set beforehand,
  // since the fake's discovery call counts and changes no state.
  ASSERT_TRUE(kvtest::waitUntil([&] { return fake_.discoverCalls == 1; }));
  EXPECT_EQ(dialog->titleLabel()->text(), "Camera Selection");
  EXPECT_EQ(dialog->areaContent(), "grid");
  EXPECT_TRUE(dialog->backArrow()->isHidden());
  EXPECT_TRUE(dialog->nextArrow()->isHidden());
  // The title bar gives up room at its end when the next arrow is there to need it; the test with
  // nine cameras expects the opposite.
  EXPECT_FALSE(dialog->titleBar()->reserveTrailingSpace());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(dialog->slot(i)->deviceName(), QString("Camera %1").arg(i));
    EXPECT_EQ(dialog->slot(i)->state(), CameraButtonState::normal);
  }
}

TEST_F(CameraSelectionDialogTest, NineCamerasMakeTwoPagesAndTheSecondHasOneCamera) {
  fake_.setCameras(kvtest::cameraEntries(9));
  auto* dialog = openDialog();
  EXPECT_TRUE(dialog->backArrow()->isHidden());
  ASSERT_TRUE(dialog->nextArrow()->isVisible());
  EXPECT_TRUE(dialog->titleBar()->reserveTrailingSpace());
  QTest::mouseClick(dialog->nextArrow(), Qt::LeftButton);
  EXPECT_EQ(dialog->currentPage(), 1);
  // Slot 0 of page 1 stands for camera 1 * 8 + 0 = 8, the ninth and last one. The seven slots
  // after it have no camera and must be disabled and blank, not left with the names from page 0.
  EXPECT_EQ(dialog->slot(0)->deviceName(), "Camera 8");
  EXPECT_EQ(dialog->slot(0)->cameraId(), "/dev/video8");
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(dialog->slot(i)->state(), CameraButtonState::disabled);
    EXPECT_TRUE(dialog->slot(i)->deviceName().isEmpty());
  }
  EXPECT_TRUE(dialog->backArrow()->isVisible());
  EXPECT_TRUE(dialog->nextArrow()->isHidden());
  QTest::mouseClick(dialog->slot(0), Qt::LeftButton);
  // The source must receive the index in the whole list, 8, and not the slot number 0 that was
  // clicked. Picking also closes the dialog and completes its completion.
  EXPECT_EQ(fake_.selectedIndex, 8);
  EXPECT_EQ(fake_.selections, std::vector<int>{8});
  EXPECT_FALSE(dialog->isOpen());
  EXPECT_TRUE(dialog->completion().isCompleted());
}

TEST_F(CameraSelectionDialogTest, PageThatNoLongerExistsIsPulledBack) {
  fake_.setCameras(kvtest::cameraEntries(9));
  auto* dialog = openDialog();
  dialog->goToNextPage();
  ASSERT_EQ(dialog->currentPage(), 1);
  fake_.setCameras(kvtest::cameraEntries(8));
  // The present frame keeps the old page; the next one goes back.
  EXPECT_EQ(dialog->currentPage(), 1);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->currentPage() == 0; }));
  // Slot 7 is the last on the page, so its name shows that page 0 was filled again in full.
  EXPECT_EQ(dialog->slot(7)->deviceName(), "Camera 7");
  EXPECT_TRUE(dialog->nextArrow()->isHidden());
  EXPECT_TRUE(dialog->backArrow()->isHidden());
}

TEST_F(CameraSelectionDialogTest, ButtonsFollowTheDiscoveryAndLoadingShowsProgress) {
  fake_.setCameras(kvtest::cameraEntries(2));
  auto* dialog = openDialog();
  fake_.setDiscovery(CameraDiscoveryState::loading());
  EXPECT_EQ(dialog->areaContent(), "loading");
  // The new list is shorter than the first, so slot 1, which had shown "Camera 1", must fall back
  // to disabled and not keep its old camera.
  fake_.setCameras({"Other (/dev/video5)"});
  EXPECT_EQ(dialog->areaContent(), "grid");
  EXPECT_EQ(dialog->slot(0)->cameraId(), "/dev/video5");
  EXPECT_EQ(dialog->slot(1)->state(), CameraButtonState::disabled);
}

TEST_F(CameraSelectionDialogTest, DontShowAgainIsStoredAtOnceAndSurvivesAnOutsideClick) {
  fake_.setCameras(kvtest::cameraEntries(1));
  auto* dialog = openDialog();
  QTest::mouseClick(dialog->dontShowAgainBox(), Qt::LeftButton);
  EXPECT_TRUE(dialog->dontShowAgain());
  // The stored value is the reverse of the box: ticking it stores false under a key that says
  // whether to show the dialog. The write finishes later, hence the wait.
  ASSERT_TRUE(kvtest::waitUntil([&] { return store_->getBool("show_camera_selection_dialog") == false; }));
  QTest::mouseClick(dialog->dontShowAgainBox(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return store_->getBool("show_camera_selection_dialog") == true; }));
  // Ticks the box a third time, so that the choice is "do not show" again when the dialog is
  // closed from outside.
  QTest::mouseClick(dialog->dontShowAgainBox(), Qt::LeftButton);
  // A click outside the panel closes the dialog; the choice stays stored.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(dialog->isOpen());
  EXPECT_EQ(store_->getBool("show_camera_selection_dialog"), false);
  EXPECT_TRUE(fake_.selections.empty());
}

TEST_F(CameraSelectionDialogTest, FitsInsideAWindowOfTheMinimumSize) {
  window_.resize(1280, 720);
  fake_.setCameras(kvtest::cameraEntries(9));
  auto* dialog = openDialog();
  // The result is not checked here. If the size is not reached in time, the comparison of
  // panel.size() below fails and prints the real size.
  kvtest::waitUntil([&] { return dialog->panel()->size() == QSize(1200, 720); });
  const QRect panel = dialog->panel()->geometry();
  EXPECT_TRUE(dialog->rect().contains(panel));
  EXPECT_EQ(panel.size(), QSize(1200, 720));
  const QRect grid = dialog->slot(0)->parentWidget()->geometry();
  const QRect title = dialog->titleLabel()->geometry();
  const QRect box = dialog->dontShowAgainBox()->geometry();
  EXPECT_TRUE(dialog->frame()->rect().contains(grid));
  EXPECT_LE(title.bottom(), grid.top());
  EXPECT_LE(grid.bottom() - 32, box.top());  // the 16 px under each row is empty space
  EXPECT_TRUE(dialog->frame()->rect().contains(box));
  // QRect::right() is left + width - 1, so an arrow flush with the edge of a panel 1200 wide ends
  // at 1199.
  EXPECT_EQ(dialog->nextArrow()->geometry().right(), panel.width() - 1);
  // A window larger than the dialog keeps 1200 x 800.
  window_.resize(1600, 1000);
  EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->panel()->size() == QSize(1200, 800); }))
      << dialog->panel()->width() << " x " << dialog->panel()->height();
}

// The name and the device path sit at the bottom of the tile, focused or not: the focus mark
// goes around the tile, over the space between the tiles.
TEST_F(CameraSelectionDialogTest, ATilesLinesStayAtItsBottomAndTheFocusMarkGoesAroundIt) {
  window_.activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window_; }));
  // Five cameras fill the first row of four and put one in the second, so slots 0, 3 and 4 are all
  // real tiles that can take the focus.
  fake_.setCameras({"Kovira KV-0821-C12-M (/dev/video0)", "Cam B (/dev/video2)", "Cam C (/dev/video4)",
                    "Cam D (/dev/video6)", "Cam E (/dev/video8)"});
  auto* dialog = openDialog();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }));
  ASSERT_TRUE(kvtest::settle());  // the tiles are laid out
  const QFontMetrics idMetrics(CameraButtonTheme::textStyle().withWeight(300).font());
  const QFontMetrics nameMetrics(CameraButtonTheme::textStyle().withWeight(600).font());
  // The lowest row of text ink in the tile's text area, under its picture.
  auto lowestInk = [](const QImage& image, const CameraSelectionButton* tile) {
    int lowest = -1;
    for (int y = 150; y < image.height(); ++y) {
      for (int x = tile->width() - CameraSelectionButton::kTextAreaWidth; x < image.width(); ++x) {
        if (qRed(image.pixel(x, y)) > 120) lowest = y;
      }
    }
    return lowest;
  };
  // A tile of each row, and the last one of the first row.
  for (int index : {0, 3, 4}) {
    CameraSelectionButton* tile = dialog->slot(index);
    SCOPED_TRACE(index);
    // The id line is flush with the bottom of the tile and inset by 4 px on the left and right,
    // hence the + 4 and the - 8.
    EXPECT_EQ(tile->idLine(),
              QRect(tile->width() - CameraSelectionButton::kTextAreaWidth + 4, tile->height() - idMetrics.height(),
                    CameraSelectionButton::kTextAreaWidth - 8, idMetrics.height()));
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row beneath it
    // and + 4 is the gap between the name and the id.
    EXPECT_EQ(tile->nameLine().bottom() + 1 + 4, tile->idLine().top());
    EXPECT_EQ(tile->nameLine().height(), nameMetrics.height());

    // As shown in the dialog.
    const QRect area(tile->mapTo(dialog, QPoint(0, 0)), tile->size());
    const QRect around =
        area.adjusted(-FocusMarkRing::kReach, -FocusMarkRing::kReach, FocusMarkRing::kReach, FocusMarkRing::kReach);
    // Moves the focus away before the reference pictures are taken. From the second round on, the
    // previous tile would otherwise still carry its mark.
    dialog->setFocus(Qt::OtherFocusReason);
    const QImage tileBefore = dialog->grab(area).toImage();
    const QImage aroundBefore = dialog->grab(around).toImage();
    // The device path's letters stand on the baseline of the bottom line.
    const int baseline = tile->height() - idMetrics.descent();
    // On a screen with a pixel ratio above 1 the grab has more pixels than the tile has units.
    // Scaling it to the tile's size lets lowestInk use the tile's own coordinates, and the 2 px of
    // tolerance below allows for blurred edges.
    const QImage plain = tileBefore.scaled(tile->size()).convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(lowestInk(plain, tile), baseline - 2);

    tile->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialog->grab(area).toImage(), tileBefore) << "the mark covers the tile or moves its lines";
    const QImage aroundFocused = dialog->grab(around).toImage();
    EXPECT_NE(aroundFocused, aroundBefore) << "no focus mark around the tile";
    // All four sides of the ring show, none cut off by the grid's edge.
    const int m = FocusMarkRing::kReach - 3;  // the middle of the mark's line
    const double ratio = aroundFocused.devicePixelRatio();
    // The middles of the top, bottom, left and right sides, in that order.
    for (const QPoint& at : {QPoint(around.width() / 2, m), QPoint(around.width() / 2, around.height() - 1 - m),
                             QPoint(m, around.height() / 2), QPoint(around.width() - 1 - m, around.height() / 2)}) {
      // The points are in logical units but pixel() counts image pixels. With a ratio of 2, the
      // point (40, 5) is read at (80, 10).
      const QPoint pixel(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
      EXPECT_NE(aroundFocused.pixel(pixel), aroundBefore.pixel(pixel)) << at.x() << "," << at.y();
    }
  }
}

TEST_F(CameraSelectionDialogTest, ACameraNameMegabytesLongIsShownShortened) {
  // Four MiB of one letter: a name that was laid out or put in a tooltip uncut would make the
  // dialog very slow.
  const std::string name = "Kovira " + std::string(4 * 1024 * 1024, 'x');
  fake_.setCameras({name + " (/dev/video0)", "Cam (/dev/video2)"});
  auto* dialog = openDialog();
  CameraSelectionButton* button = dialog->slot(0);
  // Grabbing paints the tile, so the long name goes through drawing as well as through setting.
  button->grab();
  EXPECT_LE(button->deviceName().size(), kMaxShownCameraNameChars);
  EXPECT_TRUE(button->deviceName().startsWith("Kovira xxx"));
  // U+2026 is the ellipsis, the sign that the name was shortened. The device path beside it must
  // come through whole, and the tooltip is built from the shortened name, not from the 4 MiB
  // original.
  EXPECT_TRUE(button->deviceName().contains(QChar(0x2026)));
  EXPECT_EQ(button->cameraId(), "/dev/video0");
  EXPECT_TRUE(button->displayedName().startsWith("Kovira x")) << button->displayedName().toStdString();
  EXPECT_EQ(button->toolTip(), button->deviceName() + "\n/dev/video0");
  EXPECT_EQ(dialog->slot(1)->deviceName(), "Cam");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(fake_.selections, std::vector<int>{0});
}

// The error and the empty list arrive one after the other, and together they must lead to a single
// replacement. Each message is checked right after its state is set, before the event loop can
// swap the dialogs.
TEST_F(CameraSelectionDialogTest, EmptyOrFailedDiscoveryIsReplacedByOneNoCameraDialog) {
  // A dialog that lies beneath must stay open.
  auto* beneath = new OverlayDialog(&window_, false);
  beneath->open();
  fake_.setCameras(kvtest::cameraEntries(1));
  // A QPointer turns null when the dialog is deleted, so the wait below can accept either outcome,
  // deleted or merely closed, without reading a dead object.
  QPointer<CameraSelectionDialog> dialog = openDialog();
  fake_.setDiscovery(CameraDiscoveryState::error("boom"));
  EXPECT_EQ(dialog->messageLabel()->text(), "Error discovering cameras: boom");
  fake_.setCameras({});
  EXPECT_EQ(dialog->messageLabel()->text(), "No cameras found. Please make sure your device is properly connected.");
  ASSERT_TRUE(kvtest::waitUntil([&] { return !openDialogs<NoCameraDialog>(window_).empty(); }));
  EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog || !dialog->isOpen(); }));
  kvtest::pump(20);  // and no other opens
  EXPECT_EQ(openDialogs<NoCameraDialog>(window_).size(), 1u);
  EXPECT_TRUE(beneath->isOpen());
}

// Reuses the window, store and fake of the selection dialog's fixture and adds a cleanup of
// process-wide state.
class NoCameraDialogTest : public CameraSelectionDialogTest {
 protected:
  void TearDown() override {
    // The opener set by a test captures that test's locals by reference, so it must not stay
    // installed after the test. The shared store instance is cleared for the same reason: later
    // tests must not see it.
    UrlOpener::setForTesting(nullptr);
    PreferenceStore::setInstance(nullptr);
  }
};

TEST_F(NoCameraDialogTest, FoundCamerasReplaceItWithOneSelectionDialog) {
  auto* beneath = new OverlayDialog(&window_, false);
  beneath->open();
  QPointer<NoCameraDialog> dialog = new NoCameraDialog(&window_, fake_.source());
  dialog->open();
  EXPECT_EQ(dialog->titleLabel()->text(), "No Camera Detected");
  EXPECT_EQ(dialog->messageLabel()->text(), "Please make sure your device is properly connected to camera.");
  ASSERT_TRUE(kvtest::waitUntil([&] { return fake_.discoverCalls == 1; }));
  // Loading, errors and empty lists are ignored.
  fake_.setDiscovery(CameraDiscoveryState::loading());
  fake_.setDiscovery(CameraDiscoveryState::error("x"));
  fake_.setCameras({});
  kvtest::pump(20);
  EXPECT_TRUE(dialog->isOpen());
  // Two quick changes with cameras: one replacement.
  fake_.setCameras(kvtest::cameraEntries(1));
  fake_.setCameras(kvtest::cameraEntries(2));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !openDialogs<CameraSelectionDialog>(window_).empty(); }));
  EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog || !dialog->isOpen(); }));
  kvtest::pump(20);  // and no other opens
  EXPECT_EQ(openDialogs<CameraSelectionDialog>(window_).size(), 1u);
  EXPECT_TRUE(beneath->isOpen());
}

TEST_F(NoCameraDialogTest, CloseButtonClosesAndNothingElseOpens) {
  auto* dialog = new NoCameraDialog(&window_, fake_.source());
  dialog->open();
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->isOpen());
  // Cameras that turn up after the dialog was closed must not bring up the selection dialog; the
  // pump gives a late replacement the time to appear.
  fake_.setCameras(kvtest::cameraEntries(1));
  kvtest::pump(20);
  EXPECT_TRUE(openDialogs<CameraSelectionDialog>(window_).empty());
}

TEST_F(NoCameraDialogTest, HelpLinkOpensTheConfiguredAddressThroughTheDesktop) {
  std::vector<QUrl> opened;
  bool canOpen = true;
  // Records the address before it answers, so a refused launch is listed too. canOpen is captured
  // by reference and can be switched halfway through the test.
  UrlOpener::setForTesting([&](const QUrl& url) {
    opened.push_back(url);
    return canOpen;
  });
  auto prefs = std::make_shared<PreferenceStore>(dir_.filePath("app_prefs.json"));
  PreferenceStore::setInstance(prefs);
  auto* dialog = new NoCameraDialog(&window_, fake_.source());
  dialog->open();
  QTest::mouseClick(dialog->helpLink(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(NoCameraDialog::kDefaultHelpUrl));
  // The address is stored while the dialog is already open, so the next click shows that it is
  // read when the link is used. Until then no address is stored and the default applies.
  ASSERT_TRUE(kvtest::run(prefs->setString(NoCameraDialog::kHelpUrlKey, "https://example.org/help")).isRight());
  kvtest::LogCapture log;
  // From here on the opener reports failure. The click must still reach it, leave one log message
  // that names the address and keep the dialog open.
  canOpen = false;
  QTest::mouseClick(dialog->helpLink(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], QUrl("https://example.org/help"));
  EXPECT_EQ(log.messages("NoCameraDialog"), std::vector<std::string>{"Could not launch https://example.org/help"});
  EXPECT_TRUE(dialog->isOpen());
}

}  // namespace
}  // namespace kv
