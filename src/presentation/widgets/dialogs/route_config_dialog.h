#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/failures.h"
#include "core/platform/either.h"
#include "presentation/controllers/route_config_files.h"
#include "presentation/widgets/dialogs/dialog_parts.h"
#include "presentation/widgets/dialogs/settings_dialog.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

class QLabel;

namespace kv {

class ThemedTextButton;

enum class RouteConfigMode { defaultConfig, customConfig };

// Activates a routing configuration for the camera SDK: one of the application's routing files
// or any YAML file on disk. Needs no camera. A click outside closes it.
class RouteConfigDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 570;
  using Activate = std::function<QCoro::Task<Result<Unit>>(std::string path)>;

  // `folder` empty: the application's routing folder; `activate` empty: SetYamlRoutesUseCase.
  explicit RouteConfigDialog(QWidget* context, QString folder = QString(), Activate activate = Activate());

  static QCoro::Task<> show(QWidget* context);

  RouteConfigMode mode() const { return mode_; }
  bool isActivating() const { return activating_; }
  const std::vector<RouteConfigFile>& availableFiles() const { return files_; }
  const std::optional<QString>& selectedFile() const { return selected_; }

  ThemedDropdown<QString>* fileDropdown() const { return dropdown_; }
  RadioOptionCard<RouteConfigMode>* defaultCard() const { return defaultCard_; }
  RadioOptionCard<RouteConfigMode>* customCard() const { return customCard_; }
  FileSelectorField* customField() const { return customField_; }
  ThemedTextButton* activateButton() const { return activate_; }

  void setMode(RouteConfigMode mode);
  void selectFile(const QString& shownName);
  void setCustomPath(std::optional<QString> path);
  void startActivation();

 protected:
  void applyTheme(const ThemeColors& theme) override;

 private:
  static QCoro::Task<> loadFiles(QPointer<RouteConfigDialog> self);
  void refresh();
  static QCoro::Task<> activation(QPointer<RouteConfigDialog> self);

  QString folder_;
  Activate activateRoutes_;
  std::vector<RouteConfigFile> files_;
  std::optional<QString> selected_;
  bool loadingFiles_ = true;
  bool activating_ = false;
  RouteConfigMode mode_ = RouteConfigMode::defaultConfig;
  std::optional<QString> customPath_;

  QLabel* explanation_ = nullptr;
  ThemedDropdown<QString>* dropdown_ = nullptr;
  RadioOptionCard<RouteConfigMode>* defaultCard_ = nullptr;
  RadioOptionCard<RouteConfigMode>* customCard_ = nullptr;
  FileSelectorField* customField_ = nullptr;
  ThemedTextButton* activate_ = nullptr;
};

}  // namespace kv
