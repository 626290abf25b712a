// The keyboard in the real window: the start-up camera selection dialog keeps it to itself (Tab
// never reaches the tab buttons behind it, Enter on a camera tile picks that camera) and leaves it
// in the window's content; every stop of the window's Tab chain shows a focus mark; the open
// settings menu keeps every key from the window buttons behind it. One run per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <set>
#include <vector>

#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/dialogs/about_dialog.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class StartupDialogKeyboardTest : public kvtest::AppTestFixture {
 protected:
  // Types `key` where the keyboard is now, as a person would.
  void type(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : static_cast<QWidget*>(window), key);
    kvtest::pump(5);
  }
  // Picks the camera of the first tile with the keyboard.
  void pickFirstCameraByKeys() {
    ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
    CameraSelectionDialog* dialog = openSelectionDialog();
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
    for (int i = 0; i < 30 && QApplication::focusWidget() != dialog->slot(0); ++i) type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->slot(0));
    type(Qt::Key_Return);
    ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 10000));
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          auto camera = mainCamera();
          return camera && camera->isInitialized();
        },
        10000));
    kvtest::pump(50);
  }
  std::vector<QWidget*> windowButtons() const {
    WindowControlButtons* buttons = homeScreen()->titleBar()->windowButtons();
    return {buttons->minimizeButton(), buttons->maximizeButton(), buttons->closeButton()};
  }
  bool onWindowButton() const {
    const auto buttons = windowButtons();
    return std::find(buttons.begin(), buttons.end(), QApplication::focusWidget()) != buttons.end();
  }
  // The window as a person sees it: not minimised, maximised or closed by a key.
  void expectWindowUntouched(const char* after) {
    EXPECT_EQ(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState) << after;
    EXPECT_TRUE(exitCodes.empty()) << after;
    EXPECT_FALSE(onWindowButton()) << after;
  }
};

TEST_F(StartupDialogKeyboardTest, TabStaysInTheDialogAndEnterOnATilePicksThatCamera) {
  start(QSize(1600, 1000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  CameraSelectionDialog* dialog = openSelectionDialog();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
  auto* tabs = window->findChild<TabButtons*>();
  ASSERT_NE(tabs, nullptr);
  const TabType shownTab = tabs->selectedTab();

  std::set<QWidget*> visited;
  for (int i = 0; i < 30; ++i) {
    type(Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now && dialog->isAncestorOf(now)) << "Tab " << i + 1 << " left the dialog";
    visited.insert(now);
  }
  EXPECT_TRUE(visited.count(dialog->slot(0)));
  EXPECT_TRUE(visited.count(dialog->slot(1)));
  EXPECT_TRUE(visited.count(dialog->dontShowAgainBox()));
  for (QWidget* tab : tabs->findChildren<SingleTabButton*>()) EXPECT_FALSE(visited.count(tab));

  for (int i = 0; i < 30 && QApplication::focusWidget() != dialog->slot(1); ++i) type(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog->slot(1));
  const std::string chosen = dialog->slot(1)->cameraId().toStdString();
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 10000));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        auto camera = mainCamera();
        return camera && camera->devicePath() == chosen;
      },
      10000));
  EXPECT_EQ(tabs->selectedTab(), shownTab);
  EXPECT_FALSE(logText().contains("Switched tab"));
}

// After the start-up dialog the keyboard is in the content, never on a window button. Tab then
// goes round the whole window, tab buttons, content, settings menu and window buttons, and every
// stop shows a focus mark (on it or just around it).
TEST_F(StartupDialogKeyboardTest, TheKeyboardGoesOnInTheContentAndEveryStopOfTheWindowShowsAMark) {
  start(QSize(1600, 1000));
  pickFirstCameraByKeys();
  if (HasFatalFailure()) return;
  QWidget* content = homeScreen()->content();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    QWidget* focused = QApplication::focusWidget();
    return focused && content->isAncestorOf(focused);
  })) << "the keyboard is on "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  EXPECT_FALSE(onWindowButton());
  QWidget* first = QApplication::focusWidget();
  type(Qt::Key_Space);
  type(Qt::Key_Return);
  expectWindowUntouched("Space and Enter after the start-up dialog");
  first->setFocus(Qt::TabFocusReason);

  // Where Tab goes, each stop looks different with the keyboard on it than without (compared with
  // the same picture without the keyboard before and after, so that nothing else changed it).
  auto expectMark = [&](QWidget* stop) {
    if (qobject_cast<QLineEdit*>(stop)) return;  // the caret shows it
    const QRect around =
        QRect(stop->mapTo(window, QPoint(0, 0)), stop->size())
            .adjusted(-FocusMarkRing::kReach, -FocusMarkRing::kReach, FocusMarkRing::kReach, FocusMarkRing::kReach)
            .intersected(window->rect());
    EXPECT_FALSE(around.isEmpty()) << "a " << stop->metaObject()->className() << " outside the window";
    auto grabWith = [&](QWidget* keyboard) {
      keyboard->setFocus(Qt::TabFocusReason);
      kvtest::pump(5);
      return window->grab(around).toImage();
    };
    bool steady = false;
    bool marked = false;
    for (int attempt = 0; attempt < 20 && !steady; ++attempt) {
      const QImage before = grabWith(homeScreen());
      const QImage focused = grabWith(stop);
      const QImage after = grabWith(homeScreen());
      steady = before == after;
      marked = focused != before;
      if (!steady) kvtest::pump(100);  // a switch's knob still moving, say
    }
    stop->setFocus(Qt::TabFocusReason);
    kvtest::pump(5);
    EXPECT_TRUE(steady) << "a " << stop->metaObject()->className() << " that never stands still";
    EXPECT_TRUE(marked) << "no focus mark on a " << stop->metaObject()->className() << " named \""
                        << stop->objectName().toStdString() << "\" at " << around.x() << "," << around.y();
  };
  std::vector<QWidget*> stops{QApplication::focusWidget()};
  expectMark(stops.front());
  for (int i = 0; i < 300; ++i) {
    type(Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if (now == stops.front()) break;
    ASSERT_TRUE(std::find(stops.begin(), stops.end(), now) == stops.end())
        << "Tab came round to a " << now->metaObject()->className() << " before the start";
    stops.push_back(now);
    expectMark(now);
  }
  ASSERT_EQ(QApplication::focusWidget(), stops.front()) << "Tab did not come round";

  // In order: the tab buttons, the content, then the settings menu and the window buttons.
  TabButtons* tabs = homeScreen()->tabButtons();
  const auto settingsTab = std::find(stops.begin(), stops.end(), tabs->button(TabType::settings));
  ASSERT_NE(settingsTab, stops.end());
  std::rotate(stops.begin(), settingsTab, stops.end());
  std::vector<QWidget*> expectedEnd{homeScreen()->titleBar()->settingsMenu()};
  for (QWidget* button : windowButtons()) expectedEnd.push_back(button);
  ASSERT_GE(stops.size(), 3 + expectedEnd.size());
  EXPECT_EQ(stops[1], tabs->button(TabType::tools));
  EXPECT_EQ(stops[2], tabs->button(TabType::simulation));
  EXPECT_EQ(std::vector<QWidget*>(stops.end() - static_cast<std::ptrdiff_t>(expectedEnd.size()), stops.end()),
            expectedEnd);
  for (size_t i = 3; i + expectedEnd.size() < stops.size(); ++i) {
    EXPECT_TRUE(content->isAncestorOf(stops[i])) << stops[i]->metaObject()->className();
  }
}

// With the settings menu open, its entries take the keys: Up and Down move among them, Enter and
// Space choose, Escape closes the submenu, then the menu, and gives the keyboard back to "App
// Settings". Tab never reaches the window buttons, which no key presses.
TEST_F(StartupDialogKeyboardTest, TheOpenSettingsMenuKeepsEveryKeyFromTheWindowButtons) {
  start(QSize(1600, 1000));
  pickFirstCameraByKeys();
  if (HasFatalFailure()) return;
  AppSettingsMenu* menu = homeScreen()->titleBar()->settingsMenu();
  auto menuEntry = [&](const QString& label) -> QWidget* {
    for (QWidget* item : menu->menuPanel()->items()) {
      if (static_cast<SettingsMenuItem*>(item)->label() == label) return item;
    }
    return nullptr;
  };

  // Tab, Escape, Enter.
  clickInWindow(menu);
  ASSERT_TRUE(menu->isMenuOpen());
  type(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), menuEntry("General"));
  type(Qt::Key_Escape);
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_EQ(QApplication::focusWidget(), menu);
  type(Qt::Key_Return);
  ASSERT_TRUE(menu->isMenuOpen()) << "Enter on \"App Settings\" opens the menu";
  EXPECT_EQ(QApplication::focusWidget(), menuEntry("General"));
  expectWindowUntouched("Tab, Escape, Enter");
  type(Qt::Key_Escape);

  // Down, Down, Enter.
  clickInWindow(menu);
  ASSERT_TRUE(menu->isMenuOpen());
  type(Qt::Key_Down);
  type(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), menuEntry("Widget Setup"));
  type(Qt::Key_Return);
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_EQ(QApplication::focusWidget(), menu->widgetSetupPanel()->items().front());
  expectWindowUntouched("Down, Down, Enter");

  // In the submenu: Tab, Escape, Space.
  type(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), menu->widgetSetupPanel()->items()[1]);
  type(Qt::Key_Escape);
  EXPECT_FALSE(menu->isWidgetSetupOpen());
  EXPECT_EQ(QApplication::focusWidget(), menuEntry("Widget Setup"));
  type(Qt::Key_Space);
  EXPECT_TRUE(menu->isWidgetSetupOpen());
  expectWindowUntouched("Tab, Escape, Space in the submenu");

  // Escape twice closes both; the keyboard is on "App Settings".
  type(Qt::Key_Escape);
  type(Qt::Key_Escape);
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_EQ(QApplication::focusWidget(), menu);

  // An entry chosen by the keyboard opens its dialog, which gives the keyboard back to the button.
  type(Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), menuEntry("About"));
  type(Qt::Key_Return);
  AboutDialog* about = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (about = shown<AboutDialog>()) != nullptr; }));
  EXPECT_FALSE(menu->isMenuOpen());
  type(Qt::Key_Escape);
  ASSERT_TRUE(kvtest::waitUntil([&] { return shown<AboutDialog>() == nullptr; }));
  EXPECT_EQ(QApplication::focusWidget(), menu);
  expectWindowUntouched("the About dialog");
}

}  // namespace
}  // namespace kv
