#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/presentation/utils/osp_profile_operations.h"
#include "features/profile_management/presentation/utils/osp_profile_rules.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

class AnimatedSwitch;
class ThemedTextButton;

// The "OSP Profile Settings" section: the main camera's on-sensor profile flag as a switch, and
// Activate, Save and Clear of the profile stored on the camera. Keeps no state of its own.
class OSPProfileSettingsContent : public QWidget {
  Q_OBJECT
 public:
  // What the panel reaches outside itself; every field left empty gets the application's own.
  struct Environment {
    ProviderContainer* container = nullptr;
    // The main camera's flag change; gives the changed camera or the failure.
    std::function<QCoro::Task<Result<CameraEntity>>(ProviderContainer&, KyOspProfileFlag)> setFlag;
    std::function<void(ProviderContainer&, const CameraEntity&)> publishCamera;
    std::function<QCoro::Task<OspProfileOperations::RefreshCounts>(ProviderContainer&, const CameraEntity&)>
        refreshAfterActivation;
    std::function<QCoro::Task<std::optional<std::string>>(ProviderContainer&, const CameraEntity&)> resetToDefaults;
  };

  explicit OSPProfileSettingsContent(QWidget* parent = nullptr) : OSPProfileSettingsContent(Environment{}, parent) {}
  explicit OSPProfileSettingsContent(Environment environment, QWidget* parent = nullptr);

  AnimatedSwitch* flagSwitch() const { return switch_; }
  ThemedTextButton* activateButton() const { return activate_; }
  ThemedTextButton* saveButton() const { return save_; }
  ThemedTextButton* clearButton() const { return clear_; }
  OspPanelControls controls() const;

  // The switch moved to `on` (ignored while the camera is not ready).
  void switchChanged(bool on);
  // The button actions.
  QCoro::Task<> activateProfile();
  QCoro::Task<> saveProfile();
  QCoro::Task<> clearProfile();

 private:
  std::optional<CameraEntity> readyCamera() const;
  // Whether the main camera's flag is enabledAndSave now.
  bool flagSaved() const;
  void refresh();

  Environment env_;
  ProviderSubscription cameraSubscription_;
  ProviderSubscription streamSubscription_;
  AnimatedSwitch* switch_ = nullptr;
  ThemedTextButton* activate_ = nullptr;
  ThemedTextButton* save_ = nullptr;
  ThemedTextButton* clear_ = nullptr;
};

}  // namespace kv
