#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"

#include <functional>

namespace kv {

namespace {

std::string text(const std::optional<int>& value) { return value ? std::to_string(*value) : "null"; }
std::string text(const std::optional<std::string>& value) { return value ? *value : "null"; }
std::string text(bool value) { return value ? "true" : "false"; }

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2); }
std::size_t hashOf(const std::optional<int>& value) { return value ? std::hash<int>()(*value) + 1 : 0; }

}  // namespace

AddCameraDialogState AddCameraDialogState::editMode(std::optional<int> cameraIndex, CameraConfigType configType,
                                                    std::optional<int> profileIndex) {
  AddCameraDialogState state;
  state.selectedCameraIndex_ = state.originalCameraIndex_ = cameraIndex;
  state.selectedConfigType_ = state.originalConfigType_ = configType;
  state.selectedProfileIndex_ = state.originalProfileIndex_ = profileIndex;
  state.isEditMode_ = true;
  return state;
}

AddCameraDialogState AddCameraDialogState::copyWith(const Changes& changes) const {
  AddCameraDialogState next = *this;
  if (changes.selectedCameraIndex) next.selectedCameraIndex_ = *changes.selectedCameraIndex;
  if (changes.selectedConfigType) next.selectedConfigType_ = *changes.selectedConfigType;
  if (changes.selectedProfileIndex) next.selectedProfileIndex_ = *changes.selectedProfileIndex;
  if (changes.isLoading) next.isLoading_ = *changes.isLoading;
  if (changes.errorMessage) next.errorMessage_ = *changes.errorMessage;
  if (changes.clearSelectedProfile) next.selectedProfileIndex_.reset();
  if (changes.clearError) next.errorMessage_.reset();
  return next;
}

bool AddCameraDialogState::hasChanges() const {
  if (!isEditMode_) return true;
  return selectedCameraIndex_ != originalCameraIndex_ || selectedConfigType_ != originalConfigType_ ||
         selectedProfileIndex_ != originalProfileIndex_;
}

std::size_t AddCameraDialogState::hash() const {
  std::size_t seed = 0;
  combine(seed, hashOf(selectedCameraIndex_));
  combine(seed, static_cast<std::size_t>(selectedConfigType_));
  combine(seed, hashOf(selectedProfileIndex_));
  combine(seed, isLoading_);
  combine(seed, errorMessage_ ? std::hash<std::string>()(*errorMessage_) + 1 : 0);
  combine(seed, isEditMode_);
  combine(seed, hashOf(originalCameraIndex_));
  combine(seed, static_cast<std::size_t>(originalConfigType_));
  combine(seed, hashOf(originalProfileIndex_));
  return seed;
}

std::string AddCameraDialogState::toString() const {
  return "AddCameraDialogState(selectedCameraIndex: " + text(selectedCameraIndex_) +
         ", selectedConfigType: " + kv::toString(selectedConfigType_) +
         ", selectedProfileIndex: " + text(selectedProfileIndex_) + ", isLoading: " + text(isLoading_) +
         ", errorMessage: " + text(errorMessage_) + ", isEditMode: " + text(isEditMode_) +
         ", hasChanges: " + text(hasChanges()) + ")";
}

}  // namespace kv
