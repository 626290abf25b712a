#include "presentation/widgets/dialogs/route_config_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <exception>
#include <utility>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/run_temporary_folder.h"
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

struct ListedRouteConfigs {
  std::vector<RouteConfigFile> files;
  std::exception_ptr error;
};

// Removes the copy once the camera SDK has loaded it (or failed to); what is left goes at exit with
// the run's temporary folder.
QCoro::Task<> removeRouteCopy(QString copy) {
  auto removing = runFileWork(copy, [copy] {
    RouteConfigFiles::removeCopy(copy);
    return true;
  });
  const FileWorkResult<bool> removed = co_await std::move(removing);
  if (removed.isLeft()) devLogWarning("Route config copy not removed: " + removed.leftValue().message(), kTag);
}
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
  spawn(loadFiles(self));
}

QCoro::Task<> RouteConfigDialog::show(QWidget* context) { co_await openAndWait(new RouteConfigDialog(context)); }

void RouteConfigDialog::applyTheme(const ThemeColors& theme) {
  if (explanation_) applyTextStyle(explanation_, TextStyle{14, 500, theme.primaryColor});
}

QCoro::Task<> RouteConfigDialog::loadFiles(QPointer<RouteConfigDialog> self) {
  const QString folder = self->folder_;
  auto listing = runFileWork(folder, [folder] {
    ListedRouteConfigs listed;
    try {
      listed.files = RouteConfigFiles::list(folder);
    } catch (...) {
      listed.error = std::current_exception();
    }
    return listed;
  });
  std::vector<RouteConfigFile> files;
  try {
    FileWorkResult<ListedRouteConfigs> listed = co_await std::move(listing);
    if (listed.isLeft()) throw Exception(listed.leftValue().message());
    if (listed.rightValue().error) std::rethrow_exception(listed.rightValue().error);
    files = std::move(listed.rightValue().files);
  } catch (...) {
    devLogError("Failed to load YAML files: " + errorText(std::current_exception()), kTag);
    files.clear();
  }
  if (!self) co_return;
  self->files_ = std::move(files);
  self->loadingFiles_ = false;
  if (!self->files_.empty()) self->selected_ = self->files_.front().shownName;
  self->refresh();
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
  QString copy;  // the private copy of an asset file, removed once the activation ended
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
      const QString source = file->path;
      auto copying = runFileWork(source, [source]() {
        CopiedRouteConfig copied;
        try {
          copied.path = RouteConfigFiles::copyToPrivateFolder(source, RunTemporaryFolder::path()).toStdString();
        } catch (...) {
          copied.error = std::current_exception();
        }
        return copied;
      });
      FileWorkResult<CopiedRouteConfig> copied = co_await std::move(copying);
      if (copied.isLeft()) throw Exception(copied.leftValue().message());
      if (copied.rightValue().error) std::rethrow_exception(copied.rightValue().error);
      path = std::move(copied.rightValue().path);
      copy = QString::fromStdString(path);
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
    if (!copy.isEmpty()) spawn(removeRouteCopy(std::exchange(copy, QString())));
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
  if (!copy.isEmpty()) spawn(removeRouteCopy(std::exchange(copy, QString())));
  if (self) {
    self->activating_ = false;
    self->refresh();
  }
}

}  // namespace kv
