#include "features/profile_management/presentation/widgets/export_profile_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "core/platform/prefixed_message.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"

namespace kv {
namespace {

constexpr const char* kTag = "ExportProfileDialog";
constexpr int kExportRowHeight = 45;

}  // namespace

ExportProfileDialog::ExportProfileDialog(QWidget* context, Environment environment)
    : SettingsDialog(context, "Export Profile", kWidth), env_(std::move(environment)) {
  if (!env_.container) env_.container = &ProviderContainer::root();
  if (!env_.askSaveLocation) {
    env_.askSaveLocation = [](QWidget* where, ProfileEntity profile) {
      return SaveProfileDialog::show(where, std::move(profile));
    };
  }
  content()->addWidget(dialogLabel("Select Profile to Export:", 14, 500, theme().primaryColor, panel()));

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  messageBox_ = new QWidget(panel());
  messageBox_->setObjectName("profileMessageBox");
  messageBox_->setAttribute(Qt::WA_StyledBackground);
  messageBox_->setFixedHeight(kExportRowHeight);
  messageBox_->setStyleSheet(QString("#profileMessageBox { background-color: %1; border-radius: 4px; }")
                                 .arg(styleSheetColor(QColor(0xEE, 0xEE, 0xEE))));
  auto* boxLayout = new QHBoxLayout(messageBox_);
  boxLayout->setContentsMargins(12, 0, 12, 0);
  message_ = dialogLabel(QString(), 14, 400, QColor(0x75, 0x75, 0x75), messageBox_);
  boxLayout->addWidget(message_);
  row->addWidget(messageBox_, 1);

  QPointer<ExportProfileDialog> self(this);
  dropdown_ =
      new ThemedDropdown<int>({.hint = "Select a profile", .height = kExportRowHeight, .maxHeight = 200}, panel());
  row->addWidget(dropdown_, 1);
  export_ = ButtonFactory::createMediumThemedTextButton(nullptr, "Export", panel());
  row->addWidget(export_);
  setMainButton(export_);
  content()->addLayout(row);

  cameraSubscription_ = env_.container->read(mainCameraAccessProvider).listen([self] {
    if (self) self->refresh();
  });
  profileSubscription_ = env_.container->listen(profileNotifierProvider, [self] {
    if (self) self->refresh();
  });
  refresh();
}

ExportProfileDialog::~ExportProfileDialog() = default;

QCoro::Task<> ExportProfileDialog::show(QWidget* context, Environment environment) {
  co_await openAndWait(new ExportProfileDialog(context, std::move(environment)));
}

std::optional<QString> ExportProfileDialog::shownMessage() const {
  return messageBox_->isHidden() ? std::nullopt : std::optional<QString>(message_->text());
}

void ExportProfileDialog::chooseProfile(int index) {
  if (exporting_) return;
  chosen_ = index;
  refresh();
}

void ExportProfileDialog::refresh() {
  const MainCameraValue camera = env_.container->read(mainCameraAccessProvider).read();
  const ProfileSetState& profiles = env_.container->read(profileNotifierProvider)->state();
  const std::optional<QString> message = profile_export::selectionMessage(camera, profiles);

  messageBox_->setVisible(message.has_value());
  dropdown_->setVisible(!message);
  if (message) message_->setText(*message);

  QPointer<ExportProfileDialog> self(this);
  std::vector<DropdownMenuItem<int>> items;
  if (!message) {
    const auto& list = profiles.profileSet()->profiles;
    for (size_t i = 0; i < list.size(); ++i) {
      items.push_back(DropdownMenuItem<int>::text(static_cast<int>(i), QString::fromStdString(list[i].profileName)));
    }
  }
  dropdown_->setConfig({.value = chosen_,
                        .items = std::move(items),
                        .onChanged =
                            [self](const int& index) {
                              if (self) self->chooseProfile(index);
                            },
                        .hint = "Select a profile",
                        .isDisabled = exporting_,
                        .height = kExportRowHeight,
                        .maxHeight = 200});

  // Without a profile list (a message is shown) there is nothing to export.
  const bool enabled = !exporting_ && chosen_.has_value() && !message;
  devLogInfo(std::string("Export button state - isEnabled: ") + (enabled ? "true" : "false"), kTag);
  export_->setButtonText(exporting_ ? "Exporting..." : "Export");
  export_->setOnPressed(enabled ? std::function<void()>([self] {
    if (self) self->startExport();
  })
                                : std::function<void()>());
  if (closeButton()) closeButton()->setIsDisabled(exporting_);
}

void ExportProfileDialog::setExporting(bool exporting) {
  exporting_ = exporting;
  refresh();
}

void ExportProfileDialog::startExport() {
  devLogInfo("_handleExport called", kTag);
  if (!chosen_) {
    devLogInfo("Export cancelled: no profile selected", kTag);
    return;
  }
  if (exporting_) return;
  setExporting(true);
  spawn(exportTask(QPointer<ExportProfileDialog>(this)));
}

QCoro::Task<> ExportProfileDialog::exportTask(QPointer<ExportProfileDialog> self) {
  QWidget* context = self;
  try {
    const ProfileSetState& state = self->env_.container->read(profileNotifierProvider)->state();
    if (state.hasError()) throw std::runtime_error(state.failure() ? state.failure()->message() : "profile error");
    const int index = *self->chosen_;
    if (!state.profileSet() || index < 0 || index >= static_cast<int>(state.profileSet()->profiles.size())) {
      throw std::out_of_range("no profile at index " + std::to_string(index));
    }
    const ProfileEntity profile = state.profileSet()->profiles[static_cast<size_t>(index)];
    auto ask = self->env_.askSaveLocation;
    auto exportUseCase = self->env_.container->read(exportProfileUseCaseProvider);
    const std::optional<SaveProfileResult> location = co_await ask(context, profile);
    if (!self) co_return;
    if (!location) {
      devLogInfo("User cancelled save dialog", kTag);
    } else {
      const QString path = profile_export::withJsonExtension(location->fullPath());
      if (path != location->fullPath()) devLogInfo("Appended .json extension, final path: " + path.toStdString(), kTag);
      devLogInfo("Saving profile to: " + path.toStdString(), kTag);
      const Result<Unit> exported = co_await exportUseCase->call(profile, path.toStdString());
      if (!self) co_return;
      if (exported.isLeft()) {
        SnackbarService::showError(
            self, withPrefixOnce("Failed to export profile: ", QString::fromStdString(exported.leftValue().message())));
      } else {
        SnackbarService::showSuccess(self, "Profile exported successfully to: " + path);
        self->setExporting(false);
        self->closeDialog();
        co_return;
      }
    }
  } catch (...) {
    if (self) {
      SnackbarService::showError(self,
                                 "Error during export: " + QString::fromStdString(errorText(std::current_exception())));
    }
  }
  if (self) self->setExporting(false);
}

}  // namespace kv
