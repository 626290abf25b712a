// Every label and button text of the panels and dialogs has the room it needs in the running
// application, at the default window size and at full HD, in each theme: the font's advance width of
// the text is not larger than the space its widget gives it. One run per process.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/async.h"
#include "core/utils/asset_paths.h"
#include "features/firmware_management/presentation/widgets/firmware_information_content.h"
#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"
#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "features/property_controls/presentation/widgets/exposure_time_control.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/dialogs/about_dialog.h"
#include "presentation/widgets/dialogs/customize_logo_dialog.h"
#include "presentation/widgets/dialogs/export_log_dialog.h"
#include "presentation/widgets/dialogs/general_settings_dialog.h"
#include "presentation/widgets/dialogs/options_dialog.h"
#include "presentation/widgets/dialogs/route_config_dialog.h"
#include "presentation/widgets/dialogs/theme_selector_dialog.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/local_http_server.h"
#include "support/offline_catalogue_server.h"

namespace kv {
namespace {

using kvtest::LocalHttpServer;

constexpr const char* kFitCamera = "/dev/video0";

// The advance width of the widest line, unrounded: a text whose width the rounded advance just
// covers is still cut.
double advanceWidth(const QFont& font, const QString& text) {
  double widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(line));
  return widest;
}

// The width a QLabel's text needs: its widest line, or for a wrapping label its widest word.
double neededWidth(const QLabel* label) {
  if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(label->text());
    if (label->wordWrap()) document.setTextWidth(1);
    return document.idealWidth();
  }
  if (!label->wordWrap()) return advanceWidth(label->font(), label->text());
  double widest = 0;
  for (const QString& word : label->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
    widest = std::max(widest, advanceWidth(label->font(), word));
  }
  return widest;
}

// "Class 'text' needs N, has M" for every shown label and button text under `root` that is cut.
// Values of dropdowns are not labels: a value too long for its dropdown is cut on purpose.
std::vector<std::string> cutTexts(QWidget* root) {
  std::vector<std::string> cut;
  const auto check = [&](const QWidget* widget, const QString& text, double needed, int available) {
    if (text.isEmpty() || needed <= available) return;
    cut.push_back(std::string(widget->metaObject()->className()) + " '" + text.toStdString() + "' needs " +
                  QString::number(needed, 'f', 1).toStdString() + ", has " + std::to_string(available));
  };
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget->width() <= 0) continue;
    bool inDropdown = false;
    for (QWidget* up = widget->parentWidget(); up && !inDropdown; up = up->parentWidget()) {
      inDropdown = qobject_cast<ThemedDropdownBase*>(up) != nullptr;
    }
    if (inDropdown) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (!label->pixmap().isNull()) continue;
      const int available = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
      check(label, label->text(), neededWidth(label), available);
    } else if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
      check(elided, elided->text(), advanceWidth(elided->textStyle().font(), elided->text()), elided->width());
    } else if (auto* button = qobject_cast<ThemedTextButton*>(widget)) {
      const QRect content = button->rect().marginsRemoved(button->effectivePadding());
      int available = content.width();
      // A leading icon takes up to 24 and a gap of 8.
      if (button->config().leadingIcon) available -= std::min(24, content.height()) + 8;
      check(button, button->config().text, advanceWidth(button->font(), button->config().text), available);
    } else if (auto* dialogButton = qobject_cast<DialogThemedTextButton*>(widget)) {
      check(dialogButton, dialogButton->text(), advanceWidth(dialogButton->font(), dialogButton->text()),
            dialogButton->width());
    } else if (auto* entry = qobject_cast<CircleIndicator*>(widget)) {
      // Its natural width is the ring, the gap and the label's advance.
      check(entry, entry->label(), entry->sizeHint().width(), entry->width());
    }
  }
  return cut;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

class TextFitTest : public kvtest::AppTestFixture, public ::testing::WithParamInterface<QSize> {
 protected:
  void SetUp() override {
    AppTestFixture::SetUp();
    // The catalogues from this machine, so that the firmware panel can open its release list.
    ASSERT_TRUE(kvtest::serveOfflineCatalogues(server));
    qputenv("KOVIRA_DOWNLOAD_SERVER", QByteArray::fromStdString(server.url()));
  }
  void TearDown() override {
    qunsetenv("KOVIRA_DOWNLOAD_SERVER");
    AppTestFixture::TearDown();
  }

  void openTab(TabType tab) {
    QTest::mouseClick(homeScreen()->tabButtons()->button(tab), Qt::LeftButton);
    EXPECT_TRUE(kvtest::waitUntil([&] { return homeScreen()->currentTab() == tab; }));
    EXPECT_TRUE(kvtest::settle());  // laid out
  }
  LayoutSection* section(SectionType type) const {
    for (auto* found : window->findChildren<LayoutSection*>()) {
      if (found->section() == type && found->isVisible()) return found;
    }
    return nullptr;
  }
  // The cut texts of the shown panels in the current theme, each line prefixed with `where`.
  void expectPanelsFit(const std::string& where) {
    // A layout that is still settling may cut a text for a moment.
    kvtest::waitUntil([&] {
      for (auto* found : window->findChildren<LayoutSection*>()) {
        if (found->isVisible() && !cutTexts(found).empty()) return false;
      }
      return true;
    });
    for (auto* found : window->findChildren<LayoutSection*>()) {
      if (!found->isVisible()) continue;
      const auto cut = cutTexts(found);
      EXPECT_TRUE(cut.empty()) << where << ", section " << toString(found->section()) << ":" << joined(cut);
    }
  }
  // Opens a dialog with `open`, checks its texts once its content is there, and closes it.
  template <class Dialog>
  void expectDialogFits(const std::string& name, const std::function<void()>& open,
                        const std::function<bool(Dialog*)>& ready = nullptr) {
    open();
    Dialog* dialog = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<Dialog>()) != nullptr; }, 10000)) << name;
    if (ready) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return ready(dialog); }, 10000)) << name;
    }
    kvtest::waitUntil([&] { return cutTexts(dialog).empty(); });
    const auto cut = cutTexts(dialog);
    EXPECT_TRUE(cut.empty()) << name << ":" << joined(cut);
    QPointer<OverlayDialog> watched(dialog);
    // A click on the barrier, outside the panel, closes each of these dialogs.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000)) << name;
  }
  ControlModeContent* controlMode() const {
    LayoutSection* found = section(SectionType::controlMode);
    return found ? found->findChild<ControlModeContent*>() : nullptr;
  }
  // Clicks the entry `label` of the shown mode toggle that also offers `mark`, once that toggle shows
  // (the camera's properties may still be loading).
  void choose(const QString& mark, const QString& label) {
    ModeToggleButton* found = nullptr;
    int chosen = -1;
    const auto find = [&] {
      for (auto* toggle : window->findChildren<ModeToggleButton*>()) {
        if (!toggle->isVisible()) continue;
        std::optional<int> marked, labelled;
        for (int i = 0; i < toggle->entryCount(); ++i) {
          if (toggle->entry(i)->label() == mark) marked = i;
          if (toggle->entry(i)->label() == label) labelled = i;
        }
        if (marked && labelled) {
          found = toggle;
          chosen = *labelled;
          return true;
        }
      }
      return false;
    };
    if (!kvtest::waitUntil(find, 10000)) {
      ADD_FAILURE() << "no toggle with " << mark.toStdString() << " and " << label.toStdString();
      return;
    }
    QTest::mouseClick(found->entry(chosen), Qt::LeftButton);
  }
  bool slidersShown(ControlModeContent* content) const {
    const auto sliders = content->findChildren<UnifiedPropertySlider*>();
    return !sliders.empty() && std::all_of(sliders.begin(), sliders.end(), [](UnifiedPropertySlider* slider) {
      return !slider->isVisible() || slider->isRowShown();
    });
  }

  // Panels of the Settings tab: the ISP sections in automatic and manual exposure, the UVC sections.
  void checkSettingsPanels(const std::string& where) {
    openTab(TabType::settings);
    ControlModeContent* content = controlMode();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::isp; }, 10000));
    ASSERT_TRUE(kvtest::waitUntil([&] { return slidersShown(content); }, 10000));
    expectPanelsFit(where + ", ISP automatic exposure");
    choose("AGC", "Manual");
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          auto* control = content->findChild<ExposureTimeControl*>();
          return control && control->isVisible() && slidersShown(content);
        },
        10000));
    expectPanelsFit(where + ", ISP manual exposure");
    choose("AGC", "Auto");
    choose("ISP", "UVC");
    ASSERT_TRUE(kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::uvc; }, 10000));
    ASSERT_TRUE(kvtest::waitUntil([&] { return slidersShown(content); }, 10000));
    expectPanelsFit(where + ", UVC");
    choose("UVC", "ISP");
    ASSERT_TRUE(kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::isp; }, 10000));
  }
  // Panels of the Tools tab and the dialogs they and the settings menu open.
  void checkToolsAndDialogs(const std::string& where) {
    openTab(TabType::tools);
    FileContent* files = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] { return (files = shown<FileContent>()) != nullptr; }, 10000));
    FirmwareInformationContent* firmware = nullptr;
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          firmware = shown<FirmwareInformationContent>();
          const std::vector<FirmwareRowView*> rows = firmware ? firmware->rows() : std::vector<FirmwareRowView*>{};
          return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](FirmwareRowView* row) {
            return row->updateButton() && row->updateButton()->isButtonEnabled();
          });
        },
        20000));
    expectPanelsFit(where + ", Tools");

    expectDialogFits<ExportLogDialog>(
        where + ", Export Log Files", [&] { QTest::mouseClick(files->exportLogButton(), Qt::LeftButton); },
        [](ExportLogDialog* dialog) { return !dialog->listedLines().empty(); });
    expectDialogFits<ExportProfileDialog>(where + ", Export Profile",
                                          [&] { QTest::mouseClick(files->exportProfileButton(), Qt::LeftButton); });
    expectDialogFits<OptionsDialog>(where + ", Options",
                                    [&] { QTest::mouseClick(files->optionsButton(), Qt::LeftButton); });
    expectDialogFits<SaveProfileDialog>(
        where + ", Save Profile",
        [&] { (new SaveProfileDialog(window, ProfileEntity{.profileName = "Daylight"}))->open(); },
        [](SaveProfileDialog* dialog) { return dialog->isFilled(); });
    expectDialogFits<RouteConfigDialog>(where + ", Routing", [&] { spawn(RouteConfigDialog::show(window)); });
    FirmwareRowView* row = firmware->rows().front();
    expectDialogFits<FirmwareListDialog>(where + ", firmware list", [&] {
      QTest::mouseClick(row->updateButton(), Qt::LeftButton, {}, row->updateButton()->rect().center());
    });
    expectDialogFits<GeneralSettingsDialog>(where + ", General Settings",
                                            [&] { spawn(GeneralSettingsDialog::show(window)); });
    expectDialogFits<ThemeSelectorDialog>(where + ", Color Theme", [&] { spawn(ThemeSelectorDialog::show(window)); });
    expectDialogFits<CustomizeLogoDialog>(where + ", Customize Logo",
                                          [&] { spawn(CustomizeLogoDialog::show(window)); });
    expectDialogFits<AboutDialog>(where + ", About", [&] { spawn(AboutDialog::show(window)); });
  }

  LocalHttpServer server;
};

TEST_P(TextFitTest, EveryLabelAndButtonTextOfThePanelsAndDialogsFits) {
  start(GetParam());
  if (HasFatalFailure()) return;
  chooseReadyCamera(kFitCamera);
  if (HasFatalFailure()) return;
  for (const ThemeColors& theme : PredefinedThemes::allThemes()) {
    kvtest::run(ProviderContainer::root().read(themeProvider)->changeTheme(theme));
    const std::string where = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height()) + ", " +
                              theme.name.toStdString();
    checkSettingsPanels(where);
    if (HasFatalFailure()) return;
    checkToolsAndDialogs(where);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, TextFitTest, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace kv
