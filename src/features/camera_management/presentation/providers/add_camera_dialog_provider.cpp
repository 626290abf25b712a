#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"

#include "core/utils/app_log.h"

namespace kv {

namespace {

const char* const kTag = "AddCameraDialogNotifier";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }
std::string dialogIndexText(const std::optional<int>& index) { return index ? std::to_string(*index) : "null"; }

}  // namespace

void AddCameraDialogNotifier::initializeAddMode() {
  setState(AddCameraDialogState());
  logInfo("Dialog initialized for add mode");
}

void AddCameraDialogNotifier::initializeEditMode(std::optional<int> cameraIndex, CameraConfigType configType,
                                                 std::optional<int> profileIndex) {
  setState(AddCameraDialogState::editMode(cameraIndex, configType, profileIndex));
  logInfo("Dialog initialized for edit mode");
}

void AddCameraDialogNotifier::updateSelectedCamera(std::optional<int> index) {
  setState(state().copyWith({.selectedCameraIndex = index, .clearError = true, .clearSelectedProfile = true}));
  logInfo("Camera selection changed to index: " + dialogIndexText(index));
}

void AddCameraDialogNotifier::updateConfigType(CameraConfigType type) {
  setState(state().copyWith({.selectedConfigType = type, .clearError = true, .clearSelectedProfile = true}));
  logInfo("Config type changed to: " + displayName(type));
}

void AddCameraDialogNotifier::updateSelectedProfile(std::optional<int> index) {
  setState(state().copyWith({.selectedProfileIndex = index, .clearError = true}));
  logInfo("Profile selection changed to index: " + dialogIndexText(index));
}

void AddCameraDialogNotifier::setLoading(bool loading) {
  setState(state().copyWith({.isLoading = loading, .clearError = loading}));
  logInfo(std::string("Loading state changed to: ") + (loading ? "true" : "false"));
}

void AddCameraDialogNotifier::setError(const std::string& message) {
  setState(state().copyWith({.isLoading = false, .errorMessage = message}));
  devLogError(message, kTag);
}

ValidationResult AddCameraDialogNotifier::validateConfiguration(const std::vector<std::string>& dropdownLabels,
                                                                const std::vector<std::string>& profileNames) const {
  const auto& s = state();
  return CameraConfigurationValidator::validateConfiguration(dropdownLabels, profileNames, s.selectedCameraIndex(),
                                                             s.selectedConfigType(), s.selectedProfileIndex());
}

bool AddCameraDialogNotifier::isValidForConfirmation(bool cameraReady) const {
  const auto& s = state();
  if (s.isLoading() || !cameraReady || !s.selectedCameraIndex()) return false;
  return s.selectedConfigType() != CameraConfigType::profile || s.selectedProfileIndex().has_value();
}

const NotifierProvider<AddCameraDialogNotifier> addCameraDialogNotifierProvider(
    "addCameraDialogNotifierProvider", [](Ref&) { return std::make_shared<AddCameraDialogNotifier>(); }, true);

}  // namespace kv
