// The Tools tab's file panel in a new home folder, one without Documents or Pictures, in the
// running application: real start-up, views and simulated cameras. One run per process.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <memory>

#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"
#include "features/profile_management/profile_test_support.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/dialogs/picker_listing.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class FilePickersEndToEndTest : public kvtest::AppTestFixture {
 protected:
  static void clickRow(UnifiedFilePickerDialog* picker, const QString& name) {
    const auto found = picker->itemList()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    QTest::mouseClick(picker->itemList()->viewport(), Qt::LeftButton, {},
                      picker->itemList()->visualItemRect(found[0]).center());
  }
  // Types `key` where the keyboard is now, as a person would.
  void type(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : static_cast<QWidget*>(window), key);
    kvtest::pump(5);
  }
  // Presses Tab until the keyboard is on `target`.
  void tabTo(QWidget* target) {
    for (int i = 0; i < 300 && QApplication::focusWidget() != target; ++i) type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), target) << "Tab never reached it";
  }
  // Presses Down in the picker's listing until the keys are on the row `name`.
  void downTo(UnifiedFilePickerDialog* picker, const QString& name) {
    ASSERT_EQ(QApplication::focusWidget(), picker->listing()) << "the listing lost the keyboard";
    for (int i = 0; i < 20 && !(picker->listing()->keyRow() && picker->listing()->keyRow()->text() == name); ++i) {
      type(Qt::Key_Down);
    }
    ASSERT_TRUE(picker->listing()->keyRow() && picker->listing()->keyRow()->text() == name) << name.toStdString();
  }
};

TEST_F(FilePickersEndToEndTest, InAHomeWithoutDocumentsOrPicturesEveryFilePanelPickerOpensInTheHomeFolder) {
  const QString homePath = home.path();
  ASSERT_FALSE(QFileInfo::exists(homePath + "/Documents"));
  ASSERT_FALSE(QFileInfo::exists(homePath + "/Pictures"));
  {
    QFile file(homePath + "/night_profile.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(ProfileModel::fromEntity(kvtest::savedProfile("Night")).toJson().dump(2)));
  }
  start();
  auto snacks = std::make_unique<kvtest::SnackbarRecorder>(window);
  chooseReadyCamera("/dev/video0");
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  FileContent* panel = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (panel = shown<FileContent>()) != nullptr; }, 10000));

  // "Choose Image/Video save location" starts in the missing Pictures folder's parent.
  QTest::mouseClick(panel->chooseFolderButton(), Qt::LeftButton);
  UnifiedFilePickerDialog* picker = pickerListing(homePath);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->titleLabel()->text(), "Save Directory");
  EXPECT_TRUE(picker->upButton()->isClickable());
  EXPECT_TRUE(picker->isConfirmEnabled());
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  auto capture = ProviderContainer::root().read(imageCaptureProvider);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return capture->state().hasData() && capture->state().value().currentDirectory == homePath.toStdString(); },
      10000));

  // "Import Profile" starts in the missing Documents folder's parent, where the file is.
  ASSERT_TRUE(kvtest::waitUntil([&] { return panel->importButton()->isButtonEnabled(); }, 10000));
  QTest::mouseClick(panel->importButton(), Qt::LeftButton);
  picker = pickerListing(homePath);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->titleLabel()->text(), "Select JSON File");
  EXPECT_TRUE(picker->upButton()->isClickable());
  clickRow(picker, "night_profile.json");
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        for (const auto& text : snacks->texts()) {
          if (text.startsWith("Profile \"Night\" imported")) return true;
        }
        return false;
      },
      15000))
      << (snacks->texts().empty() ? std::string("no message") : snacks->texts().back().toStdString());

  // "Export Profile" offers the home folder and writes the file there.
  QTest::mouseClick(panel->exportProfileButton(), Qt::LeftButton);
  ExportProfileDialog* exporter = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (exporter = shown<ExportProfileDialog>()) != nullptr; }, 10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return exporter->profileDropdown()->isVisible(); }, 10000));
  ASSERT_TRUE(kvtest::choose(exporter->profileDropdown(), "Night"));
  kvtest::click(exporter->exportButton());
  SaveProfileDialog* save = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (save = shown<SaveProfileDialog>()) != nullptr; }, 10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return save->isFilled(); }, 10000));
  EXPECT_EQ(save->locationField()->text(), homePath);
  EXPECT_EQ(save->fileNameField()->text(), "Night.json");
  kvtest::click(save->saveButton());
  const QString written = homePath + "/Night.json";
  ASSERT_TRUE(snacks->waitFor("Profile exported successfully to: " + written, 15000))
      << (snacks->texts().empty() ? std::string("no message") : snacks->texts().back().toStdString());
  EXPECT_TRUE(QFileInfo(written).isFile());

  QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

// With the keyboard alone: a camera is chosen, the Tools tab opened, Import Profile pressed, a
// folder opened in the picker and a profile in it picked, and the profile is imported.
TEST_F(FilePickersEndToEndTest, AProfileIsImportedWithKeysAlone) {
  const QString folder = home.path() + "/profiles";
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    QFile file(folder + "/day_profile.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(ProfileModel::fromEntity(kvtest::savedProfile("Day")).toJson().dump(2)));
  }
  start();
  auto snacks = std::make_unique<kvtest::SnackbarRecorder>(window);
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  CameraSelectionDialog* selection = openSelectionDialog();
  ASSERT_TRUE(kvtest::waitUntil([&] { return selection->areaContent() == "grid"; }, 10000));
  tabTo(selection->slot(0));
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        auto camera = mainCamera();
        return openSelectionDialog() == nullptr && camera && camera->isInitialized();
      },
      10000));

  tabTo(homeScreen()->tabButtons()->button(TabType::tools));
  type(Qt::Key_Space);
  FileContent* panel = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (panel = shown<FileContent>()) != nullptr; }, 10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return panel->importButton()->isButtonEnabled(); }, 10000));
  tabTo(panel->importButton());
  type(Qt::Key_Return);

  UnifiedFilePickerDialog* picker = pickerListing(home.path());
  ASSERT_NE(picker, nullptr);
  downTo(picker, "profiles");
  type(Qt::Key_Return);
  picker = pickerListing(folder);
  ASSERT_NE(picker, nullptr);
  downTo(picker, "day_profile.json");
  QPointer<UnifiedFilePickerDialog> answered(picker);
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        for (const auto& text : snacks->texts()) {
          if (text.startsWith("Profile \"Day\" imported")) return true;
        }
        return false;
      },
      15000))
      << (snacks->texts().empty() ? std::string("no message") : snacks->texts().back().toStdString());
  EXPECT_TRUE(!answered || !answered->isOpen());
}

}  // namespace
}  // namespace kv
