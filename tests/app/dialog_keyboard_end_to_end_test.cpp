// The start-up camera selection dialog over the real home screen keeps the keyboard to itself:
// Tab never reaches the tab buttons behind it, and Enter on a camera tile picks that camera.
// One run per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <set>

#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"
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

}  // namespace
}  // namespace kv
