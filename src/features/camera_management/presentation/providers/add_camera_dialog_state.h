#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "features/simulation/domain/entities/camera_config.h"

namespace kv {

// What the add and edit camera dialog has chosen so far, and the choice an edit began with.
class AddCameraDialogState {
 public:
  struct Changes {
    std::optional<std::optional<int>> selectedCameraIndex = std::nullopt;
    std::optional<CameraConfigType> selectedConfigType = std::nullopt;
    std::optional<std::optional<int>> selectedProfileIndex = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::optional<std::string>> errorMessage = std::nullopt;
    bool clearError = false;
    bool clearSelectedProfile = false;
  };

  // Add mode: nothing chosen, type defaultConfig.
  AddCameraDialogState() = default;
  static AddCameraDialogState editMode(std::optional<int> cameraIndex, CameraConfigType configType,
                                       std::optional<int> profileIndex);

  // The edit mode and the original choice never change.
  AddCameraDialogState copyWith(const Changes& changes) const;

  const std::optional<int>& selectedCameraIndex() const { return selectedCameraIndex_; }
  CameraConfigType selectedConfigType() const { return selectedConfigType_; }
  const std::optional<int>& selectedProfileIndex() const { return selectedProfileIndex_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  bool isEditMode() const { return isEditMode_; }
  const std::optional<int>& originalCameraIndex() const { return originalCameraIndex_; }
  CameraConfigType originalConfigType() const { return originalConfigType_; }
  const std::optional<int>& originalProfileIndex() const { return originalProfileIndex_; }

  // False only in edit mode while camera, type and profile equal the original ones.
  bool hasChanges() const;

  std::size_t hash() const;
  std::string toString() const;
  bool operator==(const AddCameraDialogState&) const = default;

 private:
  std::optional<int> selectedCameraIndex_;
  CameraConfigType selectedConfigType_ = CameraConfigType::defaultConfig;
  std::optional<int> selectedProfileIndex_;
  bool isLoading_ = false;
  std::optional<std::string> errorMessage_;
  bool isEditMode_ = false;
  std::optional<int> originalCameraIndex_;
  CameraConfigType originalConfigType_ = CameraConfigType::defaultConfig;
  std::optional<int> originalProfileIndex_;
};

}  // namespace kv
