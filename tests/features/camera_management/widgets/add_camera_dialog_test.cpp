// The add and edit camera dialog in the whole application, over the simulated cameras and a grid
// holder filled through its own operations. One run per process.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"
#include "presentation/widgets/buttons/action_button.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class AddCameraDialogTest : public kvtest::AppTestFixture {
 protected:
  // A fatal failure inside start() returns from start() alone, so this checks for one before
  // choosing a camera. The test repeats the check after calling startApp(), since the return here
  // doesn't end the test body either.
  void startApp() {
    start(QSize(1600, 1000));
    if (HasFatalFailure()) return;
    chooseFirstCamera();
  }
  // Spins the event loop for up to 10 seconds until the dialog reports itself initialized. A
  // time-out is recorded as a non-fatal failure and the dialog is still returned, so the caller
  // goes on with its own checks.
  AddCameraDialogClean* openDialog(int slot, std::optional<int> editCameraIndex = std::nullopt,
                                   std::optional<CameraConfigType> type = std::nullopt,
                                   std::optional<int> profileIndex = std::nullopt) {
    auto* dialog = AddCameraDialogClean::showDialog(window, slot, editCameraIndex, type, profileIndex);
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->isInitialized(); }, 10000));
    return dialog;
  }
};

TEST_F(AddCameraDialogTest, OpensWithoutBlockingAndEveryCloseRequestCancels) {
  startApp();
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    std::optional<int> editCameraIndex;
    const char* title;
    std::function<void(AddCameraDialogClean*)> close;
  } cases[] = {
      {"close icon in add mode", std::nullopt, "Available Cameras",
       [](AddCameraDialogClean* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); }},
      {"escape in edit mode", 1, "Edit Camera", [](AddCameraDialogClean* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"click outside", std::nullopt, "Available Cameras",
       [](AddCameraDialogClean* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // QPointer turns null when the dialog is destroyed, which lets the last wait of the loop
    // observe the deletion. A raw pointer would dangle there.
    QPointer<AddCameraDialogClean> dialog = openDialog(2, c.editCameraIndex, CameraConfigType::defaultConfig);
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->slotIndex(), 2);
    EXPECT_EQ(dialog->titleLabel()->text(), c.title);
    QSignalSpy closed(dialog.data(), &OverlayDialog::closed);
    c.close(dialog);
    // The signal has to arrive exactly once before the close action returns, whereas the deletion
    // may follow later from the event loop.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog.isNull(); }));
  }
}

}  // namespace
}  // namespace kv
