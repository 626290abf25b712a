#include "presentation/widgets/dialogs/route_config_dialog.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "core/platform/file_work_pool.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {
constexpr const char* kTag = "RouteConfigDialog";

struct CopiedRouteConfig {
  std::string path;
  std::exception_ptr error;
};
}  // namespace

RouteConfigDialog::RouteConfigDialog(QWidget* context, QString folder, Activate activate)
    : SettingsDialog(context, "Load Route Config YAML", kWidth),
      folder_(folder.isEmpty() ? RouteConfigFiles::defaultFolder() : std::move(folder)),
      activateRoutes_(std::move(activate)) {
  if (!activateRoutes_) {
    auto useCase = std::make_shared<SetYamlRoutesUseCase>();
    activateRoutes_ = [useCase](std::string path) { return useCase->call(std::move(path)); };
  }
  explanation_ = new QLabel(
      "Load a route configuration file (YAML) to set up camera media links automatically. This allows the system to "
      "enable the correct MIPI or GMSL camera connections. ",
      panel());
  explanation_->setWordWrap(true);
  content()->addWidget(explanation_);

  QPointer<RouteConfigDialog> self(this);
  ThemedDropdown<QString>::Config dropdownConfig;
  dropdownConfig.width = 420;
  dropdownConfig.height = 45;
  dropdown_ = new ThemedDropdown<QString>(dropdownConfig);
  defaultCard_ = new RadioOptionCard<RouteConfigMode>(
      "Default Route Config:", RouteConfigMode::defaultConfig, mode_,
      [self](const RouteConfigMode& mode) {
        if (self) self->setMode(mode);
      },
      dropdown_, panel());
  content()->addWidget(defaultCard_);

  FileSelectorField::Config fieldConfig;
  fieldConfig.onChanged = [self](std::optional<QString> path) {
    if (self) self->setCustomPath(std::move(path));
  };
  fieldConfig.enabled = false;
  fieldConfig.hintText = "No file selected";
  fieldConfig.allowedExtensions = {"yaml", "yml"};
  fieldConfig.dialogTitle = "Select Custom Route Config (.yaml)";
  customField_ = new FileSelectorField(fieldConfig);
  customCard_ = new RadioOptionCard<RouteConfigMode>(
      "Custom Route Config:", RouteConfigMode::customConfig, mode_,
      [self](const RouteConfigMode& mode) {
        if (self) self->setMode(mode);
      },
      customField_, panel());
  content()->addWidget(customCard_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  activate_ = ButtonFactory::createMediumThemedTextButton(nullptr, "Activate", panel());
  buttons->addWidget(activate_);
  setMainButton(activate_);
  content()->addLayout(buttons);

  applyTheme(theme());
  refresh();
  QTimer::singleShot(0, this, [self] {
    if (self) self->loadFiles();
  });
}

QCoro::Task<> RouteConfigDialog::show(QWidget* context) { co_await openAndWait(new RouteConfigDialog(context)); }

void RouteConfigDialog::applyTheme(const ThemeColors& theme) {
  if (explanation_) applyTextStyle(explanation_, TextStyle{14, 500, theme.primaryColor});
}

void RouteConfigDialog::loadFiles() {
  try {
    files_ = RouteConfigFiles::list(folder_);
  } catch (...) {
    devLogError("Failed to load YAML files: " + errorText(std::current_exception()), kTag);
    files_.clear();
  }
  loadingFiles_ = false;
  if (!files_.empty()) selected_ = files_.front().shownName;
  refresh();
}

void RouteConfigDialog::setMode(RouteConfigMode mode) {
  mode_ = mode;
  refresh();
}

void RouteConfigDialog::selectFile(const QString& shownName) {
  if (shownName.isEmpty()) return;
  selected_ = shownName;
  refresh();
}

void RouteConfigDialog::setCustomPath(std::optional<QString> path) {
  customPath_ = std::move(path);
  refresh();
}

void RouteConfigDialog::refresh() {
  QPointer<RouteConfigDialog> self(this);
  ThemedDropdown<QString>::Config config = dropdown_->config();
  config.value = selected_;
  std::vector<DropdownMenuItem<QString>> items;
  if (files_.empty()) {
    items.push_back(DropdownMenuItem<QString>::text(QString(), "No YAML files found"));
  } else {
    for (const auto& file : files_) items.push_back(DropdownMenuItem<QString>::text(file.shownName, file.shownName));
  }
  config.items = std::move(items);
  config.hint = "Select route config file";
  config.isLoading = loadingFiles_;
  config.isDisabled = activating_ || mode_ != RouteConfigMode::defaultConfig;
  config.onChanged = [self](const QString& name) {
    if (self) self->selectFile(name);
  };
  dropdown_->setConfig(std::move(config));
  defaultCard_->setGroupValue(mode_);
  customCard_->setGroupValue(mode_);
  customField_->setEnabledField(mode_ == RouteConfigMode::customConfig);

  const bool hasChoice = mode_ == RouteConfigMode::defaultConfig ? selected_.has_value() : customPath_.has_value();
  activate_->setButtonText(activating_ ? "Activating..." : "Activate");
  activate_->setOnPressed(!activating_ && hasChoice ? std::function<void()>([self] {
    if (self) self->startActivation();
  })
                                                    : nullptr);
}

void RouteConfigDialog::startActivation() {
  if (activating_) return;
  spawn(activation(QPointer<RouteConfigDialog>(this)));
}

QCoro::Task<> RouteConfigDialog::activation(QPointer<RouteConfigDialog> self) {
  self->activating_ = true;
  self->refresh();
  auto activate = self->activateRoutes_;
  try {
    std::string path;
    if (self->mode_ == RouteConfigMode::defaultConfig) {
      const RouteConfigFile* file = nullptr;
      for (const auto& candidate : self->files_) {
        if (self->selected_ && candidate.shownName == *self->selected_) file = &candidate;
      }
      if (!file) {
        self->activating_ = false;
        self->refresh();
        co_return;
      }
      devLogInfo("Extracting route config from assets: " + file->assetKey.toStdString(), kTag);
      // Copied on a pool thread: the window never waits on the file.
      QFuture<CopiedRouteConfig> copying = QtConcurrent::run(fileWorkPool(), [source = file->path]() {
        CopiedRouteConfig copied;
        try {
          copied.path = RouteConfigFiles::copyToPrivateFolder(source).toStdString();
        } catch (...) {
          copied.error = std::current_exception();
        }
        return copied;
      });
      CopiedRouteConfig copied = co_await copying;
      if (copied.error) std::rethrow_exception(copied.error);
      path = std::move(copied.path);
      devLogInfo("Route config extracted to: " + path, kTag);
    } else {
      if (!self->customPath_) {
        self->activating_ = false;
        self->refresh();
        co_return;
      }
      path = self->customPath_->toStdString();
      devLogInfo("Using custom route config: " + path, kTag);
    }
    devLogInfo("Activating route config: " + path, kTag);
    const Result<Unit> result = co_await activate(path);
    if (result.isRight()) {
      devLogInfo("Route config activated successfully", kTag);
      if (self) {
        SnackbarService::showSuccess(self, "Route config activated successfully");
        self->activating_ = false;
        self->closeDialog();
      }
      co_return;
    }
    const std::string text = "Failed to activate route config: " + result.leftValue().message();
    devLogError(text, kTag);
    if (self) SnackbarService::showError(self, QString::fromStdString(text));
  } catch (...) {
    const std::string text = "Error activating route config: " + errorText(std::current_exception());
    devLogError(text, kTag);
    if (self) SnackbarService::showError(self, QString::fromStdString(text));
  }
  if (self) {
    self->activating_ = false;
    self->refresh();
  }
}

}  // namespace kv
