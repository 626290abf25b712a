#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <memory>

#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"
#include "features/firmware_management/presentation/providers/firmware_update_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_information_content.h"
#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"
#include "features/firmware_management/presentation/widgets/firmware_progress_ring.h"
#include "features/firmware_management/presentation/widgets/firmware_update_dialog.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/scripted_uvc_update.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using Event = FirmwareUpdateProgressEntity;
using kvtest::ScriptedUvcUpdate;

std::vector<QString> buttonTexts(const FirmwareUpdateDialog& dialog) {
  std::vector<QString> texts;
  for (QWidget* button : dialog.buttons()) {
    if (auto* themed = qobject_cast<ThemedTextButton*>(button)) texts.push_back(themed->config().text);
    if (auto* plain = qobject_cast<QAbstractButton*>(button); plain && !qobject_cast<ThemedTextButton*>(button))
      texts.push_back(plain->text());
  }
  return texts;
}

class FirmwareViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1400, 900);
    window.show();
    root.container().overrideProvider(uvcFirmwareUpdateUseCaseProvider,
                                      [this](Ref&) -> std::shared_ptr<UvcFirmwareUpdateUseCase> { return uvc; });
    root.container().overrideProvider(sensorFirmwareUpdateUseCaseProvider,
                                      [](Ref&) -> std::shared_ptr<SensorFirmwareUpdateUseCase> { return nullptr; });
    root.container().overrideProvider(firmwareOfflineModeProvider, [this](Ref&) { return offline; });
    selection.select(kvtest::selectedCamera("/dev/video0"));
  }

  kvtest::RootScope root;
  kvtest::SelectedCameraStub selection{root.container()};
  std::shared_ptr<ScriptedUvcUpdate> uvc = std::make_shared<ScriptedUvcUpdate>();
  bool offline = false;
  QWidget window;
};

TEST_F(FirmwareViewsTest, TheUpdateDialogStartsFreshShowsTheRunAndRefusesToCloseWhileUpdating) {
  auto notifier = root.container().read(firmwareUpdateProvider);
  uvc->script = {Event::error("earlier")};
  kvtest::run(notifier->startUvcUpdate({.camera = kvtest::selectedCamera("/dev/video0")}));
  ASSERT_EQ(notifier->state().headerText, "Error");

  std::optional<bool> result;
  bool closed = false;
  const FirmwareItemEntity release{"24.04.18", "u", "d", {}, std::nullopt, false};
  auto show = [&]() -> QCoro::Task<> {
    auto showing = FirmwareUpdateDialog::show(&window, FirmwareType::uvcWrc, FirmwareUpdateMode::online, release);
    result = co_await std::move(showing);
    closed = true;
  };
  auto showing = show();
  auto* dialog = window.findChild<FirmwareUpdateDialog*>();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Are you sure?"; }));
  EXPECT_EQ(dialog->subheaderLabel()->text(), "Are you sure you want to update?");
  EXPECT_EQ(buttonTexts(*dialog), (std::vector<QString>{"Yes, update Now!", "Cancel"}));

  // Started: a determinate 40 fills the ring to 40 %; no button, no closing.
  uvc->release = Completer<void>();
  uvc->script = {Event::updating("Updating UVC Firmware", 40, true, FirmwareUpdateStep::updatingUvcFirmware, "40%"),
                 Event::error("UVC firmware update failed")};
  QTest::mouseClick(dialog->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->subheaderLabel()->text() == "40%"; }));
  EXPECT_TRUE(dialog->progressRing()->isVisible());
  EXPECT_DOUBLE_EQ(dialog->progressRing()->arcDegrees(), 144.0);
  EXPECT_TRUE(dialog->buttons().empty());
  QTest::keyClick(dialog, Qt::Key_Escape);
  kvtest::pump(0);
  EXPECT_FALSE(closed);

  // The error offers "Try Again", which runs the same release again.
  uvc->release->complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Error"; }));
  EXPECT_EQ(dialog->subheaderLabel()->text(), "Update Failed");
  EXPECT_EQ(buttonTexts(*dialog), (std::vector<QString>{"Try Again", "Cancel"}));
  QTest::mouseClick(dialog->buttons().front(), Qt::LeftButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return uvc->runs == 3; }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->buttons().size() == 2; }));
  QTest::mouseClick(dialog->buttons().back(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return closed; }));
  EXPECT_EQ(result, false);

  // A spinning ring has no value.
  FirmwareProgressRing ring;
  ring.setValue(std::nullopt);
  EXPECT_DOUBLE_EQ(ring.arcDegrees(), 90.0);
}

TEST_F(FirmwareViewsTest, TheReleaseListMarksRowsAndOffersTheRightActions) {
  EXPECT_EQ(FirmwareListDialog::rowText({"1.8.0", "u", "d", {}, std::nullopt, true}, std::string("1.8.0")),
            "1.8.0 (beta) (current)");
  EXPECT_EQ(FirmwareListDialog::rowText({"1.7.0", "u", "d", {}, std::nullopt, false}, std::string("N/A")), "1.7.0");
  struct NameCase {
    std::string url;
    QString name;
    QString extension;
  };
  for (const auto& c :
       std::vector<NameCase>{{"https://h/fw/KV0821_UVC_v24.04.18.img", "KV0821_UVC_v24.04.18.img", "img"},
                             {"https://h/fw/firmware", "firmware", "firmware"}}) {
    EXPECT_EQ(FirmwareListDialog::saveName(c.url), std::make_pair(c.name, c.extension)) << c.url;
  }

  offline = true;
  auto* dialog = new FirmwareListDialog(&window,
                                        {{"1.7.0", "u", "2024-05-20", {"a", "b"}, std::nullopt, false},
                                         {"1.6.2", "u", "2024-02-27", {"c"}, std::nullopt, false}},
                                        "KV0821", FirmwareType::sensor, std::string("1.6.2"));
  dialog->open();
  EXPECT_EQ(dialog->titleLabel()->text(), "Sensor Firmware Update (Offline)");
  EXPECT_FALSE(dialog->saveAsLink()->isVisible());
  ASSERT_EQ(dialog->rows().size(), 2u);
  EXPECT_EQ(dialog->rows()[1]->text(), "1.6.2 (current)");
  EXPECT_EQ(dialog->releaseDateLabel()->text(), "Release Date: 2024-05-20");
  QTest::mouseClick(dialog->rows()[1], Qt::LeftButton);
  EXPECT_EQ(dialog->selected()->version, "1.6.2");
  EXPECT_EQ(dialog->rows()[1]->textWeight(), 700);
  EXPECT_EQ(dialog->rows()[0]->textColor(), QColor::fromRgba(FirmwareListDialog::kRowTextColor));
  EXPECT_TRUE(dialog->updateButton()->isButtonEnabled());

  auto* empty = new FirmwareListDialog(&window, {}, "KV0821", FirmwareType::sensor, std::nullopt);
  empty->open();
  ASSERT_TRUE(empty->emptyView());
  EXPECT_FALSE(empty->detailsPane());
  EXPECT_FALSE(empty->updateButton()->isButtonEnabled());
}

TEST(FirmwareRowsTest, EachInterfaceShowsItsRows) {
  using I = KyCameraInterfaceType;
  struct Case {
    const char* label;
    FirmwareInfoEntity info;
    std::vector<QString> rows;
  };
  const std::vector<Case> cases = {
      {"USB without UVC version",
       {.uvcFirmwareVersion = "", .sensorFirmwareVersion = "1.6.2", .interfaceType = I::usb},
       {"Sensor Version 1.6.2", "UVC Version N/A"}},
      {"MIPI",
       {.uvcFirmwareVersion = "", .ravnFirmwareVersion = "3.2.0", .interfaceType = I::mipiCsi2},
       {"RAVN Version 3.2.0"}},
      {"MIPI without versions", {.interfaceType = I::mipiCsi2}, {}},
      {"other interface",
       {.uvcFirmwareVersion = "1.0", .sensorFirmwareVersion = "2.0", .interfaceType = I::ethernet},
       {"UVC Version 1.0"}},
      {"other interface without UVC", {.sensorFirmwareVersion = "2.0", .interfaceType = I::ethernet}, {}},
  };
  for (const auto& c : cases) {
    std::vector<QString> rows;
    for (const auto& row : firmwareRows(c.info, std::nullopt)) rows.push_back(row.label + " " + row.version);
    EXPECT_EQ(rows, c.rows) << c.label;
  }
}

}  // namespace
}  // namespace kv
