#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/provider.h"
#include "features/simulation/domain/entities/camera_config.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QLabel;

namespace kv {

class ActionButton;
class AddCameraDialogController;
class CameraDropdownSection;
class ConfigTypeSection;
class DialogActionsSection;
class ErrorMessageSection;

// The modal dialog that puts a camera with its configuration into a grid slot (add) or changes
// the camera or configuration of an occupied slot (edit). An in-window overlay: opening never
// blocks, and the dialog deletes itself once closed (closed() is emitted). Every request to close
// it (close icon, Escape, a click outside) cancels and restarts what streamed before.
class AddCameraDialogClean : public OverlayDialog {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 600;
  static constexpr int kApplyingOverlayMs = 100;

  // No `editCameraIndex` opens the add mode; a missing `editConfigType` reads as defaultConfig.
  AddCameraDialogClean(int slotIndex, std::optional<int> editCameraIndex,
                       std::optional<CameraConfigType> editConfigType, std::optional<int> editProfileIndex,
                       QWidget* parent);
  ~AddCameraDialogClean() override;

  // Creates the dialog over the window of `context` and opens it.
  static AddCameraDialogClean* showDialog(QWidget* context, int slotIndex,
                                          std::optional<int> editCameraIndex = std::nullopt,
                                          std::optional<CameraConfigType> editConfigType = std::nullopt,
                                          std::optional<int> editProfileIndex = std::nullopt);

  int slotIndex() const { return slotIndex_; }
  QLabel* titleLabel() const { return title_; }
  ActionButton* closeButton() const { return close_; }
  ErrorMessageSection* errorSection() const { return error_; }
  CameraDropdownSection* cameraSection() const { return cameras_; }
  ConfigTypeSection* configSection() const { return config_; }
  DialogActionsSection* actionsSection() const { return actions_; }
  AddCameraDialogController& controller() const { return *controller_; }
  // True once the opening steps (stopping the streams, setting the mode) have run.
  bool isInitialized() const { return initialized_; }

 protected:
  void dismissed() override;

 private:
  void refresh();
  void recentre();
  void handleCancel();
  static QCoro::Task<> initialize(QPointer<AddCameraDialogClean> self);
  static QCoro::Task<> startEditMode(QPointer<AddCameraDialogClean> self);
  static QCoro::Task<> confirm(QPointer<AddCameraDialogClean> self);
  // Restarts what streamed before; a failure is logged with `context`.
  static QCoro::Task<> resume(std::shared_ptr<AddCameraDialogController> controller, std::string context);
  void showLoadingIndicator();

  int slotIndex_;
  std::optional<int> editCameraIndex_;
  CameraConfigType editConfigType_;
  std::optional<int> editProfileIndex_;
  bool initialized_ = false;
  std::shared_ptr<AddCameraDialogController> controller_;
  ProviderSubscription stateSubscription_;
  ProviderSubscription readySubscription_;
  QLabel* title_ = nullptr;
  ActionButton* close_ = nullptr;
  ErrorMessageSection* error_ = nullptr;
  CameraDropdownSection* cameras_ = nullptr;
  QWidget* gap_ = nullptr;
  ConfigTypeSection* config_ = nullptr;
  DialogActionsSection* actions_ = nullptr;
  QPointer<OverlayDialog> applying_;
};

// The "Applying changes..." overlay shown while a confirmed choice settles; no click closes it.
class ApplyingChangesOverlay : public OverlayDialog {
  Q_OBJECT
 public:
  explicit ApplyingChangesOverlay(QWidget* context);
  void finish() { closeDialog(); }
};

}  // namespace kv
