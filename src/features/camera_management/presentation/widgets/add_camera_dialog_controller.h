#pragma once

// The work of the add and edit camera dialog: it stops every stream while the dialog is open,
// opens the chosen camera for the dialog, loads its profiles, applies the choice to the grid
// slot and restarts the grid slots that streamed before. All state it changes lives in the
// providers of its container. UI thread only.

#include <qcoro/qcorotask.h>
#include <QObject>
#include <map>
#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"

namespace kv {

class AddCameraDialogNotifier;
class ProviderContainer;

class AddCameraDialogController : public QObject {
  Q_OBJECT
 public:
  AddCameraDialogController(ProviderContainer& container, int slotIndex, QObject* parent = nullptr);

  int slotIndex() const { return slotIndex_; }
  // Device paths that streamed when the dialog opened (the main camera's included).
  const std::map<std::string, bool>& camerasToResume() const { return camerasToResume_; }

  QCoro::Task<> stopAllCameraStreaming();
  QCoro::Task<> initializeAddMode();
  // Sets the edit state at once, then opens the slot's camera for the dialog.
  QCoro::Task<> initializeEditMode(std::optional<int> cameraIndex, CameraConfigType configType,
                                   std::optional<int> profileIndex);
  QCoro::Task<> onCameraSelectionChanged(int index);
  void onConfigTypeChanged(CameraConfigType type);
  void onProfileSelectionChanged(std::optional<int> index);
  // True when the choice was applied; otherwise the error is in the dialog state.
  QCoro::Task<bool> onConfirm();
  // Restarts the remembered grid slots; a slot whose restart fails ends unflagged.
  QCoro::Task<> resumeAllCameraStreaming();

 private:
  AddCameraDialogNotifier& dialog() const;
  QCoro::Task<> selectCameraInDialog(int index);
  QCoro::Task<> handleAddMode(AddCameraDialogState state);
  QCoro::Task<> handleEditMode(AddCameraDialogState state);
  QCoro::Task<> handleCameraChange(AddCameraDialogState state);
  QCoro::Task<> handleConfigurationChange(AddCameraDialogState state);
  QCoro::Task<> assignCameraToSlotDirectly(AddCameraDialogState state);
  QCoro::Task<> resumeSlot(int slot, CameraEntity camera);
  // The chosen profile's name for the profile type, else none.
  std::optional<std::string> profileNameOf(const AddCameraDialogState& state) const;

  ProviderContainer* container_;
  int slotIndex_;
  std::map<std::string, bool> camerasToResume_;
};

}  // namespace kv
