#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/services/camera_configuration_validator.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"

namespace kv {

// The choices of one add and edit camera dialog.
class AddCameraDialogNotifier : public StateNotifier<AddCameraDialogState> {
  Q_OBJECT
 public:
  AddCameraDialogNotifier() : StateNotifier(AddCameraDialogState()) {}

  void initializeAddMode();
  void initializeEditMode(std::optional<int> cameraIndex, CameraConfigType configType, std::optional<int> profileIndex);
  // Each choice clears the error; a camera or type choice also clears the profile.
  void updateSelectedCamera(std::optional<int> index);
  void updateConfigType(CameraConfigType type);
  void updateSelectedProfile(std::optional<int> index);
  // Starting to load clears the error; ending keeps it.
  void setLoading(bool loading);
  // Also ends loading.
  void setError(const std::string& message);

  ValidationResult validateConfiguration(const std::vector<std::string>& dropdownLabels,
                                         const std::vector<std::string>& profileNames) const;
  bool isValidForConfirmation(bool cameraReady) const;
};

// Discarded once no dialog watches it, so each dialog starts from the add state.
extern const NotifierProvider<AddCameraDialogNotifier> addCameraDialogNotifierProvider;

}  // namespace kv
